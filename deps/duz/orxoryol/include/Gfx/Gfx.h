#pragma once
// The graphics module object of an engine instance. Its state (display,
// renderer, resources) is created by set-up; this holds the instance link.
namespace Oryol {

class AppContext;

namespace _priv {
struct gfxState;
}

class Gfx {
 public:
  Gfx() = default;
  Gfx(const Gfx&) = delete;
  Gfx& operator=(const Gfx&) = delete;

  // Set by the App and offscreen-environment constructors before set-up.
  void SetAppContext(AppContext* ctx) { appContext = ctx; }
  AppContext* GetAppContext() const { return appContext; }
  bool IsValid() const { return state != nullptr; }

 private:
  _priv::gfxState* state = nullptr;
  AppContext* appContext = nullptr;
};

}  // namespace Oryol
