/*
 * Receives Qt input events on the GUI thread and replays them on the render thread as calls to the
 * base class. Each handler copies the few values it needs out of the Qt event and posts a closure;
 * key lookup and scaling to framebuffer pixels happen inside the closure. All closures share a
 * small cell holding the manager's address, which is nulled on discard and destruction.
 * setupInputMgr connects the bridge and the per-frame reset, and discardInputMgr undoes both.
 */
#include "Input/private/qt/qtInputMgr.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <cmath>
#include <utility>

#include "Core/AppContext.h"
#include "Core/Assertion.h"
#include "Core/Core.h"
#include "Core/private/qt/qtPlatformData.h"
#include "Gfx/Gfx.h"
#include "Input/Key.h"

namespace Oryol {
namespace _priv {

namespace {

struct keyEntry {
  int32 qtKey;
  int32 key;
};

// Qt key -> engine key code. Keypad and main-block digits are one Qt key,
// and Qt does not tell left and right modifiers apart, so those report one
// code each.
constexpr keyEntry kKeyTable[] = {
    {Qt::Key_Space, Key::Space},
    {Qt::Key_Apostrophe, Key::Apostrophe},
    {Qt::Key_Comma, Key::Comma},
    {Qt::Key_Slash, Key::Slash},
    {Qt::Key_Semicolon, Key::Semicolon},
    {Qt::Key_A, Key::A}, {Qt::Key_B, Key::B}, {Qt::Key_C, Key::C}, {Qt::Key_D, Key::D},
    {Qt::Key_E, Key::E}, {Qt::Key_F, Key::F}, {Qt::Key_G, Key::G}, {Qt::Key_H, Key::H},
    {Qt::Key_I, Key::I}, {Qt::Key_J, Key::J}, {Qt::Key_K, Key::K}, {Qt::Key_L, Key::L},
    {Qt::Key_M, Key::M}, {Qt::Key_N, Key::N}, {Qt::Key_O, Key::O}, {Qt::Key_P, Key::P},
    {Qt::Key_Q, Key::Q}, {Qt::Key_R, Key::R}, {Qt::Key_S, Key::S}, {Qt::Key_T, Key::T},
    {Qt::Key_U, Key::U}, {Qt::Key_V, Key::V}, {Qt::Key_W, Key::W}, {Qt::Key_X, Key::X},
    {Qt::Key_Y, Key::Y}, {Qt::Key_Z, Key::Z},
    {Qt::Key_BracketLeft, Key::LeftBracket},
    {Qt::Key_Backslash, Key::BackSlash},
    {Qt::Key_BracketRight, Key::RightBracket},
    {Qt::Key_QuoteLeft, Key::GraveAccent},
    {Qt::Key_Escape, Key::Escape},
    {Qt::Key_Return, Key::Enter},
    {Qt::Key_Tab, Key::Tab},
    {Qt::Key_Backspace, Key::BackSpace},
    {Qt::Key_Insert, Key::Insert},
    {Qt::Key_Delete, Key::Delete},
    {Qt::Key_Right, Key::Right},
    {Qt::Key_Left, Key::Left},
    {Qt::Key_Down, Key::Down},
    {Qt::Key_Up, Key::Up},
    {Qt::Key_PageUp, Key::PageUp},
    {Qt::Key_PageDown, Key::PageDown},
    {Qt::Key_Home, Key::Home},
    {Qt::Key_End, Key::End},
    {Qt::Key_CapsLock, Key::CapsLock},
    {Qt::Key_ScrollLock, Key::ScrollLock},
    {Qt::Key_NumLock, Key::NumLock},
    {Qt::Key_Print, Key::PrintScreen},
    {Qt::Key_Pause, Key::Pause},
    {Qt::Key_F1, Key::F1}, {Qt::Key_F2, Key::F2}, {Qt::Key_F3, Key::F3}, {Qt::Key_F4, Key::F4},
    {Qt::Key_F5, Key::F5}, {Qt::Key_F6, Key::F6}, {Qt::Key_F7, Key::F7}, {Qt::Key_F8, Key::F8},
    {Qt::Key_F9, Key::F9}, {Qt::Key_F10, Key::F10}, {Qt::Key_F11, Key::F11}, {Qt::Key_F12, Key::F12},
    {Qt::Key_F13, Key::F13}, {Qt::Key_F14, Key::F14}, {Qt::Key_F15, Key::F15}, {Qt::Key_F16, Key::F16},
    {Qt::Key_F17, Key::F17}, {Qt::Key_F18, Key::F18}, {Qt::Key_F19, Key::F19}, {Qt::Key_F20, Key::F20},
    {Qt::Key_F21, Key::F21}, {Qt::Key_F22, Key::F22}, {Qt::Key_F23, Key::F23}, {Qt::Key_F24, Key::F24},
    {Qt::Key_F25, Key::F25},
    {Qt::Key_0, Key::Num0}, {Qt::Key_1, Key::Num1}, {Qt::Key_2, Key::Num2}, {Qt::Key_3, Key::Num3},
    {Qt::Key_4, Key::Num4}, {Qt::Key_5, Key::Num5}, {Qt::Key_6, Key::Num6}, {Qt::Key_7, Key::Num7},
    {Qt::Key_8, Key::Num8}, {Qt::Key_9, Key::Num9},
    {Qt::Key_Period, Key::NumDecimal},
    {Qt::Key_division, Key::NumDivide},
    {Qt::Key_Asterisk, Key::NumMultiply},
    {Qt::Key_Multi_key, Key::NumMultiply},
    {Qt::Key_Minus, Key::NumSubtract},
    {Qt::Key_Plus, Key::NumAdd},
    {Qt::Key_Enter, Key::NumEnter},
    {Qt::Key_Equal, Key::NumEqual},
    {Qt::Key_Super_L, Key::LeftSuper},
    {Qt::Key_Shift, Key::RightShift},
    {Qt::Key_Control, Key::RightControl},
    {Qt::Key_Alt, Key::RightAlt},
    {Qt::Key_Super_R, Key::RightSuper},
    {Qt::Key_Menu, Key::Menu},
};

// Buttons other than these three become NoButton, which onMouseEvent drops for everything but
// moves.
int32 mapButton(Qt::MouseButton button) {
  switch (button) {
    case Qt::LeftButton:
      return InputEvent::LeftButton;
    case Qt::MiddleButton:
      return InputEvent::MiddleButton;
    case Qt::RightButton:
      return InputEvent::RightButton;
    default:
      return InputEvent::NoButton;
  }
}

}  // namespace

const std::map<int32, int32>& qtInputMgr::keyTable() {
  // Built once per process; a function-local static is initialised exactly
  // once even when several instances set up at the same time.
  static const std::map<int32, int32> table = [] {
    std::map<int32, int32> t;
    // Should a Qt key be listed twice, the later entry wins. Two Qt keys may share one engine key,
    // as Key_Asterisk and Key_Multi_key do.
    for (const keyEntry& e : kKeyTable) t[e.qtKey] = e.key;
    return t;
  }();
  return table;
}

int32 qtInputMgr::mapKey(int32 qtKey) {
  const auto& table = keyTable();
  const auto it = table.find(qtKey);
  return it == table.end() ? Key::InvalidKey : it->second;
}

// The cell holds a plain pointer and does not own the manager; closures share the cell, not the
// object.
qtInputMgr::qtInputMgr() : self(std::make_shared<qtInputMgr*>(this)) {}

// Covers destruction without a prior discard: closures still queued hold the cell and find null in
// it.
qtInputMgr::~qtInputMgr() { *self = nullptr; }

// The context must be set before this call, since it is used here without a check. The devices are
// attached before the listener is registered, so resetFrame already covers them when the first
// event comes in.
void qtInputMgr::setupInputMgr(const InputSetup& setup) {
  inputMgrBase::setup(setup);
  // Builds the table now, so that the first key event only has to look it up.
  keyTable();
  keyboard.attached = true;
  mouse.attached = true;
  const Ptr<PlatformData>& data = context()->GetPlatformData();
  o_assert(data && data->bridge);
  data->bridge->setInputEventListener(this);
  // resetFrame runs after the frame's work, which leaves the one-frame flags readable during the
  // frame. The closure captures this directly, so it has to be removed before the manager goes
  // away.
  postRunLoopId = core()->PostRunLoop()->Add([this] { resetFrame(); });
}

void qtInputMgr::discardInputMgr() {
  // Tested so that a discard without a setup, or a second one, does not remove an id that was
  // never added.
  if (postRunLoopId != RunLoop::InvalidId) {
    core()->PostRunLoop()->Remove(postRunLoopId);
    postRunLoopId = RunLoop::InvalidId;
  }
  const Ptr<PlatformData>& data = context()->GetPlatformData();
  // Detaches from the bridge before the cell is cleared. The null checks let discard run even when
  // the bridge is already gone.
  if (data && data->bridge) data->bridge->setInputEventListener(nullptr);
  *self = nullptr;
  inputMgrBase::discard();
}

// Input that arrives without a context or core is dropped, as there is no loop to run it on.
void qtInputMgr::post(Closure closure) {
  AppContext* ctx = context();
  if (ctx == nullptr || ctx->core() == nullptr) return;
  ctx->core()->PostClosure(std::move(closure));
}

float64 qtInputMgr::devicePixelRatio() const {
  // The graphics module's display attributes; before it is set up, the
  // ratio the widget last reported to the bridge (which those follow).
  Gfx* g = appContext->gfx();
  if (g != nullptr && g->IsValid()) return g->DisplayInfo().DevicePixelRatio;
  const Ptr<PlatformData>& data = appContext->GetPlatformData();
  if (!data || !data->bridge) return 1.0;
  int32 w = 0, h = 0;
  float64 dpr = 1.0;
  data->bridge->getFramebufferSize(&w, &h, &dpr);
  // A ratio of zero, a negative one or NaN fails the comparison and becomes 1.0, so coordinates
  // are never scaled to zero or mirrored.
  return dpr > 0.0 ? dpr : 1.0;
}

// Rounds to whole pixels, halves away from zero: 101 at a ratio of 1.5 is 151.5 and becomes 152.
float32 qtInputMgr::scale(int32 coord) const {
  return static_cast<float32>(std::round(static_cast<float64>(coord) * devicePixelRatio()));
}

// Qt owns the event and it may be gone once this returns, so closures capture plain values and
// never the event pointer.
void qtInputMgr::onMouseEvent(int32 kind, QInputEvent* event) {
  // A copy of the shared pointer keeps the cell alive even if the manager is destroyed before the
  // closure runs.
  auto token = self;
  if (kind == 4) {
    const QPoint delta = static_cast<QWheelEvent*>(event)->angleDelta();
    if (delta.x() == 0 && delta.y() == 0) return;
    // Qt reports 120 per notch of a common wheel, so one notch gives 1.0 and a finer step of -60
    // gives -0.5.
    const glm::vec2 scroll(static_cast<float32>(delta.x() / 120.0), static_cast<float32>(delta.y() / 120.0));
    post([token, scroll] {
      if (*token) (*token)->onMouseScroll(scroll);
    });
    return;
  }
  auto* mouseEvent = static_cast<QMouseEvent*>(event);
  const int32 button = mapButton(mouseEvent->button());
  // Qt reports no button for a move, so moves must pass this test; for the other kinds an unmapped
  // button ends here, before it could index buttonState.
  if (button == InputEvent::NoButton && kind != 3) return;
  const QPoint pos = mouseEvent->pos();
  const int32 x = pos.x(), y = pos.y();
  switch (kind) {
    case 0:
      post([token, button, x, y] {
        // Scaling waits until the closure runs, because devicePixelRatio reads graphics state that
        // belongs to the render thread.
        if (qtInputMgr* m = *token) m->onMouseButtonDown(button, glm::vec2(m->scale(x), m->scale(y)));
      });
      break;
    case 1:
      post([token, button, x, y] {
        if (qtInputMgr* m = *token) m->onMouseButtonUp(button, glm::vec2(m->scale(x), m->scale(y)));
      });
      break;
    case 2:
      post([token, button] {
        if (qtInputMgr* m = *token) m->onMouseDoubleClick(button);
      });
      break;
    case 3:
      post([token, x, y] {
        if (qtInputMgr* m = *token) m->onMouseMove(glm::vec2(m->scale(x), m->scale(y)));
      });
      break;
    default:
      break;
  }
}

// Works like onMouseEvent: only the Qt key code is copied, and the closure checks the cell before
// it uses the manager. Kinds other than 0 and 1 have no effect.
void qtInputMgr::onKeyEvent(int32 kind, QInputEvent* event) {
  auto token = self;
  const int32 qtKey = static_cast<QKeyEvent*>(event)->key();
  post([token, kind, qtKey] {
    qtInputMgr* m = *token;
    if (m == nullptr) return;
    const int32 key = mapKey(qtKey);
    if (kind == 0) {
      m->onKeyDown(key);
    } else if (kind == 1) {
      m->onKeyUp(key);
    }
  });
}

}  // namespace _priv
}  // namespace Oryol
