/*
 * Refuses to initialise and logs an error, whatever context it is given.
 */
#include "Algo/CVPixelBufferWrapper.h"

#include "llog/llog.h"

namespace orxrender {

bool CVPixelBufferWrapper::Init(Oryol::AppContext*) {
  LLOG(ERROR) << "No Implementation.";
  return false;
}

}  // namespace orxrender
