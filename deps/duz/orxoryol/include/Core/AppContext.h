#pragma once
// One engine instance: its platform data and its Core, Gfx and Input
// modules. Engine objects reach their instance through it.
#include "Core/Ptr.h"
#include "Core/private/qt/qtPlatformData.h"

namespace Oryol {

class Core;
class Gfx;
class Input;

class AppContext {
 public:
  AppContext();
  ~AppContext();
  AppContext(const AppContext&) = delete;
  AppContext& operator=(const AppContext&) = delete;

  void SetPlatformData(const Ptr<PlatformData>& data);
  const Ptr<PlatformData>& GetPlatformData() const { return platformData; }

  Core* core() const { return core_; }
  Gfx* gfx() const { return gfx_; }
  Input* input() const { return input_; }

 private:
  Ptr<PlatformData> platformData;
  Core* core_;
  Gfx* gfx_;
  Input* input_;
};

}  // namespace Oryol
