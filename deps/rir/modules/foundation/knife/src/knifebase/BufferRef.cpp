#include "knifebase/BufferRef.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace knife {

// ---- InternalBuffer ----

InternalBuffer::InternalBuffer(int32_t size)
    : data_(size > 0 ? static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size))) : nullptr),
      size_(size > 0 ? size : 0) {}

InternalBuffer::InternalBuffer(const uint8_t* source, int32_t size) {
  if (size == 0) return;
  data_ = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size)));
  size_ = size;
  std::memcpy(data_, source, static_cast<size_t>(size));
}

InternalBuffer::InternalBuffer(uint8_t* foreign, int32_t size, BufferDeleter deleter)
    : data_(foreign), size_(size), deleter_(std::move(deleter)), useDeleter_(true) {}

InternalBuffer::~InternalBuffer() {
  Release();
  deleter_ = nullptr;
}

void InternalBuffer::Release() {
  if (useDeleter_) {
    if (deleter_) deleter_(data_);
    useDeleter_ = false;
    deleter_ = nullptr;
  } else {
    std::free(data_);
  }
  data_ = nullptr;
  size_ = 0;
}

namespace {

std::unique_ptr<InternalBuffer> CopyOf(const BufferRef& source) {
  return std::make_unique<InternalBuffer>(source.Data(), source.Size());
}

}  // namespace

// ---- ReadOnlyBufferRef ----

ReadOnlyBufferRef::ReadOnlyBufferRef(const uint8_t* source, int32_t size)
    : buffer_(std::make_shared<InternalBuffer>(source, size)) {}

ReadOnlyBufferRef::ReadOnlyBufferRef(uint8_t* foreign, int32_t size, BufferDeleter deleter)
    : buffer_(std::make_shared<InternalBuffer>(foreign, size, std::move(deleter))) {}

ReadOnlyBufferRef::ReadOnlyBufferRef(const BufferRef& other) { *this = other; }

ReadOnlyBufferRef::ReadOnlyBufferRef(const ReadOnlyBufferRef& other)
    : BufferRef(), buffer_(other.buffer_) {}

ReadOnlyBufferRef::ReadOnlyBufferRef(BufferRef&& other) { *this = std::move(other); }

ReadOnlyBufferRef::ReadOnlyBufferRef(ReadOnlyBufferRef&& other) noexcept
    : BufferRef(), buffer_(std::move(other.buffer_)) {}

ReadOnlyBufferRef::ReadOnlyBufferRef(WritableBufferRef&& other)
    : buffer_(std::move(other.buffer_)) {}

ReadOnlyBufferRef::~ReadOnlyBufferRef() = default;

ReadOnlyBufferRef& ReadOnlyBufferRef::operator=(const BufferRef& other) {
  if (&other == this) return *this;
  if (!other.IsWritable()) {
    if (auto* ro = dynamic_cast<const ReadOnlyBufferRef*>(&other)) {
      buffer_ = ro->buffer_;
      return *this;
    }
  }
  buffer_ = CopyOf(other);
  return *this;
}

ReadOnlyBufferRef& ReadOnlyBufferRef::operator=(const ReadOnlyBufferRef& other) {
  buffer_ = other.buffer_;
  return *this;
}

ReadOnlyBufferRef& ReadOnlyBufferRef::operator=(BufferRef&& other) {
  if (&other == this) return *this;
  if (other.IsWritable()) {
    if (auto* w = dynamic_cast<WritableBufferRef*>(&other)) {
      buffer_ = std::move(w->buffer_);
      return *this;
    }
  } else if (auto* ro = dynamic_cast<ReadOnlyBufferRef*>(&other)) {
    buffer_ = std::move(ro->buffer_);
    return *this;
  }
  buffer_ = CopyOf(other);
  return *this;
}

ReadOnlyBufferRef& ReadOnlyBufferRef::operator=(ReadOnlyBufferRef&& other) noexcept {
  if (&other != this) buffer_ = std::move(other.buffer_);
  return *this;
}

const uint8_t* ReadOnlyBufferRef::Data() const { return buffer_ ? buffer_->data_ : nullptr; }

int32_t ReadOnlyBufferRef::Size() const { return buffer_ ? buffer_->size_ : 0; }

// ---- WritableBufferRef ----

WritableBufferRef::WritableBufferRef(int32_t size)
    : buffer_(std::make_unique<InternalBuffer>(size)) {}

WritableBufferRef::WritableBufferRef(const uint8_t* source, int32_t size)
    : buffer_(std::make_unique<InternalBuffer>(source, size)) {}

WritableBufferRef::WritableBufferRef(uint8_t* foreign, int32_t size, BufferDeleter deleter)
    : buffer_(std::make_unique<InternalBuffer>(foreign, size, std::move(deleter))) {}

WritableBufferRef::WritableBufferRef(const BufferRef& other) : buffer_(CopyOf(other)) {}

WritableBufferRef::WritableBufferRef(const WritableBufferRef& other)
    : BufferRef(), buffer_(CopyOf(other)) {}

WritableBufferRef::WritableBufferRef(WritableBufferRef&& other) noexcept
    : BufferRef(), buffer_(std::move(other.buffer_)) {}

WritableBufferRef::~WritableBufferRef() = default;

WritableBufferRef& WritableBufferRef::operator=(const BufferRef& other) {
  if (&other == this) return *this;
  buffer_ = CopyOf(other);
  return *this;
}

WritableBufferRef& WritableBufferRef::operator=(const WritableBufferRef& other) {
  return *this = static_cast<const BufferRef&>(other);
}

WritableBufferRef& WritableBufferRef::operator=(BufferRef&& other) {
  if (&other == this) return *this;
  if (other.IsWritable()) {
    if (auto* w = dynamic_cast<WritableBufferRef*>(&other)) {
      buffer_ = std::move(w->buffer_);
      return *this;
    }
    buffer_ = CopyOf(other);
    return *this;
  }
  buffer_ = CopyOf(other);
  if (auto* ro = dynamic_cast<ReadOnlyBufferRef*>(&other)) ro->buffer_.reset();
  return *this;
}

WritableBufferRef& WritableBufferRef::operator=(WritableBufferRef&& other) noexcept {
  if (&other != this) buffer_ = std::move(other.buffer_);
  return *this;
}

const uint8_t* WritableBufferRef::Data() const { return buffer_ ? buffer_->data_ : nullptr; }

int32_t WritableBufferRef::Size() const { return buffer_ ? buffer_->size_ : 0; }

uint8_t* WritableBufferRef::MutableData() { return buffer_ ? buffer_->data_ : nullptr; }

void WritableBufferRef::Assign(const uint8_t* source, int32_t size) {
  if (!buffer_) {
    buffer_ = std::make_unique<InternalBuffer>(source, size);
    return;
  }
  if (size != buffer_->size_) {
    buffer_->Release();
    if (size > 0) {
      buffer_->data_ = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size)));
      buffer_->size_ = size;
    }
  }
  if (size > 0) std::memcpy(buffer_->data_, source, static_cast<size_t>(size));
}

void WritableBufferRef::Resize(int32_t size) {
  if (size == 0) {
    if (buffer_) buffer_->Release();
    return;
  }
  if (!buffer_ || size != buffer_->size_) buffer_ = std::make_unique<InternalBuffer>(size);
}

void WritableBufferRef::Clear() {
  if (buffer_) buffer_->Release();
}

}  // namespace knife
