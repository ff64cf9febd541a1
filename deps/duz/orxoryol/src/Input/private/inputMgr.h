#pragma once
// The input manager that Input::Setup creates on this platform.
#include "Input/private/qt/qtInputMgr.h"

namespace Oryol {
namespace _priv {

class inputMgr : public qtInputMgr {};

}  // namespace _priv
}  // namespace Oryol
