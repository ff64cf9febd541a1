#pragma once
// Platform data that every engine instance carries in its AppContext.
#include "Core/RefCounted.h"

class QOpenGLContext;

namespace Oryol {

namespace _priv {
class qtBridge;

class platformDataBase : public RefCounted {
 public:
  // Share context of the widget showing this instance (not owned); set by
  // the widget, used by instances that share GL objects with it.
  QOpenGLContext* sharedContext = nullptr;
};

class qtPlatformData : public platformDataBase {
 public:
  // The instance's bridge (owned by the App).
  qtBridge* bridge = nullptr;
};
}  // namespace _priv

class PlatformData : public _priv::qtPlatformData {};

}  // namespace Oryol
