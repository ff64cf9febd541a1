/*
 * Selects one concrete buffer at construction and passes later calls on to it. The switch in the
 * five-argument constructor is the one place that sets buffer_; the shorter constructor delegates
 * there with the OpenGL kind. Init comes next, before any transfer or getter is used.
 */
#include "Algo/AccelerationBuffer.h"

#include "Algo/CVPixelBufferWrapper.h"
#include "Algo/OpenGLTextureWrapper.h"
#include "llog/llog.h"

namespace orxrender {

// An unlisted type leaves buffer_ null without failing here; the mistake surfaces in Init. The
// format is stored but not handed to the chosen kind.
AccelerationBuffer::AccelerationBuffer(int width, int height, BufferUsage usage, int32_t format, Type type)
    : format_(format), type_(type), usage_(usage) {
  switch (type) {
    case Type::AHARDWAREBUFFER: buffer_ = std::make_shared<AHardwareBufferWrapper>(width, height, usage); break;
    case Type::CVPIXELBUFFER: buffer_ = std::make_shared<CVPixelBufferWrapper>(width, height, usage); break;
    case Type::OPENGL: buffer_ = std::make_shared<OpenGLTextureWrapper>(width, height, usage); break;
    default: break;
  }
}

AccelerationBuffer::AccelerationBuffer(int width, int height, BufferUsage usage, int32_t format)
    : AccelerationBuffer(width, height, usage, format, Type::OPENGL) {}

bool AccelerationBuffer::Init(Oryol::AppContext* appContext) {
  CHECK(type_ == Type::CVPIXELBUFFER || type_ == Type::AHARDWAREBUFFER || type_ == Type::OPENGL);
  CHECK(buffer_ != nullptr);
  return buffer_->Init(appContext);
}

bool AccelerationBuffer::CopyFromGPU(Oryol::Id& texture, Oryol::Id& pass, bool finish) {
  // False can mean a missing buffer or a copy that failed in the buffer itself; the caller cannot
  // tell them apart. The three transfers below behave alike.
  return buffer_ ? buffer_->CopyFromGPU(texture, pass, finish) : false;
}

bool AccelerationBuffer::CopyToGPU(Oryol::Id& texture, Oryol::Id& pass, bool finish) {
  return buffer_ ? buffer_->CopyToGPU(texture, pass, finish) : false;
}

bool AccelerationBuffer::DownloadData(void* destination, int size) {
  return buffer_ ? buffer_->DownloadData(destination, size) : false;
}

bool AccelerationBuffer::UploadData(const void* source, int size) {
  return buffer_ ? buffer_->UploadData(source, size) : false;
}

uint32_t AccelerationBuffer::GetGLID() {
  // A getter has no value that could signal a missing buffer, so it checks instead of returning a
  // made-up id or size.
  CHECK(nullptr != buffer_);
  return buffer_->GetGLID();
}

int AccelerationBuffer::GetWidth() {
  CHECK(nullptr != buffer_);
  return buffer_->GetWidth();
}

int AccelerationBuffer::GetHeight() {
  CHECK(nullptr != buffer_);
  return buffer_->GetHeight();
}

Oryol::Id AccelerationBuffer::GetOryolID() {
  CHECK(nullptr != buffer_);
  return buffer_->GetOryolID();
}

Oryol::Id AccelerationBuffer::GetPassID() {
  CHECK(buffer_ != nullptr);
  return buffer_->GetPassID();
}

}  // namespace orxrender
