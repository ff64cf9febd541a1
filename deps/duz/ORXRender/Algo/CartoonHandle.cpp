#include "Algo/CartoonHandle.h"

#include "llog/llog.h"

namespace orxrender {

bool CartoonHandle::Init(Oryol::AppContext* context, int width, int height) {
  if (inited_ && width == GetWidth() && height == GetHeight()) return true;
  if (!rebuild(context, width, height)) return false;
  inited_ = true;
  if (!stepOpen_) {
    LLOG(ERROR) << "Cartoon open failed. errorInfo:" << StepStatusText(kStepNotOpen);
    return false;
  }
  return true;
}

bool CartoonHandle::Process(Oryol::Gfx*, const Oryol::Id& inputTexture,
                            const std::vector<Oryol::PooledPass*>& passes) {
  return processFrame(inputTexture, passes, [](int32_t code) {
    LLOG(ERROR) << "Cartoon process failed. errorInfo:" << StepStatusText(code);
  });
}

}  // namespace orxrender
