// Byte-buffer references. A ReadOnlyBufferRef shares its block with any
// number of other read-only references; a WritableBufferRef owns its block
// alone. Either can wrap foreign memory together with a deleter that gives it
// back (an empty deleter lends the memory: it is never given back).
// Both classes may be derived from.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace knife {

using BufferDeleter = std::function<void(uint8_t* data)>;

// The block behind every reference.
class InternalBuffer {
 public:
  // size bytes from the C heap, contents undefined.
  explicit InternalBuffer(int32_t size);
  // A heap copy of size source bytes (size 0: no bytes).
  InternalBuffer(const uint8_t* source, int32_t size);
  // Wraps foreign bytes without copying; the deleter gives them back.
  InternalBuffer(uint8_t* foreign, int32_t size, BufferDeleter deleter);
  ~InternalBuffer();

  InternalBuffer(const InternalBuffer&) = delete;
  InternalBuffer& operator=(const InternalBuffer&) = delete;

  // Gives the bytes back; the block stays, empty.
  void Release();

  uint8_t* data_ = nullptr;
  int32_t size_ = 0;
  BufferDeleter deleter_;
  bool useDeleter_ = false;
};

class BufferRef {
 public:
  virtual const uint8_t* Data() const = 0;
  virtual int32_t Size() const = 0;
  virtual bool IsWritable() const = 0;
  virtual ~BufferRef() = default;
};

class WritableBufferRef;

class ReadOnlyBufferRef : public BufferRef {
 public:
  ReadOnlyBufferRef() = default;
  ReadOnlyBufferRef(const uint8_t* source, int32_t size);
  ReadOnlyBufferRef(uint8_t* foreign, int32_t size, BufferDeleter deleter);
  // Writable source: a shared copy. Read-only source: one holder more.
  ReadOnlyBufferRef(const BufferRef& other);
  ReadOnlyBufferRef(const ReadOnlyBufferRef& other);
  // Writable source: its block becomes shared without a copy. Read-only
  // source: its share moves over. The source is left without a block.
  ReadOnlyBufferRef(BufferRef&& other);
  ReadOnlyBufferRef(ReadOnlyBufferRef&& other) noexcept;
  ReadOnlyBufferRef(WritableBufferRef&& other);
  ~ReadOnlyBufferRef() override;

  ReadOnlyBufferRef& operator=(const BufferRef& other);
  ReadOnlyBufferRef& operator=(const ReadOnlyBufferRef& other);
  ReadOnlyBufferRef& operator=(BufferRef&& other);
  ReadOnlyBufferRef& operator=(ReadOnlyBufferRef&& other) noexcept;

  const uint8_t* Data() const override;
  int32_t Size() const override;
  bool IsWritable() const override { return false; }

 protected:
  friend class WritableBufferRef;
  std::shared_ptr<InternalBuffer> buffer_;
};

class WritableBufferRef : public BufferRef {
 public:
  WritableBufferRef() = default;
  explicit WritableBufferRef(int32_t size);
  WritableBufferRef(const uint8_t* source, int32_t size);
  WritableBufferRef(uint8_t* foreign, int32_t size, BufferDeleter deleter);
  // Always a new block holding a copy of the source's bytes.
  WritableBufferRef(const BufferRef& other);
  WritableBufferRef(const WritableBufferRef& other);
  // Takes the block of a writable source; copies a read-only one (which then
  // gives up its share).
  WritableBufferRef(WritableBufferRef&& other) noexcept;
  ~WritableBufferRef() override;

  WritableBufferRef& operator=(const BufferRef& other);
  WritableBufferRef& operator=(const WritableBufferRef& other);
  WritableBufferRef& operator=(BufferRef&& other);
  WritableBufferRef& operator=(WritableBufferRef&& other) noexcept;

  const uint8_t* Data() const override;
  int32_t Size() const override;
  bool IsWritable() const override { return true; }

  uint8_t* MutableData();
  // Copies size bytes in, reallocating only when the size changes.
  void Assign(const uint8_t* source, int32_t size);
  // A new block of size bytes (contents undefined) unless the size is
  // unchanged; 0 releases the bytes and keeps the empty block.
  void Resize(int32_t size);
  // Releases the bytes; the block stays, empty.
  void Clear();

 protected:
  friend class ReadOnlyBufferRef;
  std::unique_ptr<InternalBuffer> buffer_;
};

}  // namespace knife
