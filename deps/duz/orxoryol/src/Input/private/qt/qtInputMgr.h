#pragma once
// Input platform layer of the Qt front end: the widget's mouse, wheel and
// key events arrive on the GUI thread through the bridge, are copied into
// closures and fed to the input state on the render thread.
#include <map>
#include <memory>

#include "Core/RunLoop.h"
#include "Core/private/qt/qtBridge.h"
#include "Input/private/inputMgrBase.h"

namespace Oryol {
namespace _priv {

class qtInputMgr : public inputMgrBase, public qtBridge::InputEventListener {
 public:
  qtInputMgr();
  ~qtInputMgr() override;

  // Render thread.
  void setupInputMgr(const InputSetup& setup);
  void discardInputMgr();

  // GUI thread: kind 0 press, 1 release, 2 double click, 3 move, 4 wheel.
  void onMouseEvent(int32 kind, QInputEvent* event) override;
  // GUI thread: kind 0 press, 1 release.
  void onKeyEvent(int32 kind, QInputEvent* event) override;

  // Engine key code of a Qt key, 0 for keys the table does not know.
  static int32 mapKey(int32 qtKey);
  // The process-wide table (built once, on first use, from any thread).
  static const std::map<int32, int32>& keyTable();

 private:
  // Render thread: framebuffer pixels from widget coordinates.
  float32 scale(int32 coord) const;
  float64 devicePixelRatio() const;
  void post(Closure closure);

  RunLoop::Id postRunLoopId = RunLoop::InvalidId;
  // Closures check this before they touch the manager: discard clears it
  // (render thread), so closures still queued after discard do nothing.
  std::shared_ptr<qtInputMgr*> self;
};

}  // namespace _priv
}  // namespace Oryol
