/*
 * Moves pixels by blitting between the buffer's own pass and a caller's pass. Nothing here sets
 * the context, pass, texture id, label or inited_, so a derived Init has to do so before the
 * copies and getters are used.
 */
#include "Algo/BufferWrapper.h"

#include "Gfx/GLFunctions.h"
#include "llog/llog.h"

namespace orxrender {

BufferWrapperBase::~BufferWrapperBase() {
  if (inited_ && label_ != Oryol::ResourceLabels::Invalid) {
    appContext_->gfx()->DestroyResources(label_);
    label_ = Oryol::ResourceLabels::Invalid;
  }
}

bool BufferWrapperBase::Init(Oryol::AppContext*) {
  CHECK(false);
  return false;
}

bool BufferWrapperBase::DownloadData(void*, int) {
  CHECK(false);
  return false;
}

bool BufferWrapperBase::UploadData(const void*, int) {
  CHECK(false);
  return false;
}

bool BufferWrapperBase::CopyFromGPU(Oryol::Id&, Oryol::Id& pass, bool finish) {
  // Both rectangles have the buffer's size, so nothing is scaled. The source pass comes before the
  // destination; CopyToGPU swaps the two.
  appContext_->gfx()->BlitPass(0, 0, width_, height_, 0, 0, width_, height_, pass, pass_);
  if (finish) ::glFinish();
  return true;
}

bool BufferWrapperBase::CopyToGPU(Oryol::Id&, Oryol::Id& pass, bool finish) {
  appContext_->gfx()->BlitPass(0, 0, width_, height_, 0, 0, width_, height_, pass_, pass);
  if (finish) ::glFinish();
  return true;
}

uint32_t BufferWrapperBase::GetGLID() {
  CHECK(glID_ > 0);
  return glID_;
}

int BufferWrapperBase::GetWidth() {
  // The width is known from construction, yet asking before a texture id exists fails the check.
  CHECK(glID_ > 0);
  return width_;
}

int BufferWrapperBase::GetHeight() {
  CHECK(glID_ > 0);
  return height_;
}

}  // namespace orxrender
