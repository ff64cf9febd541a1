/*
 * Holds metadata values as owned byte buffers and passes whole maps of them to a pluggable
 * serializer. Copies are deep, and the container itself knows nothing of the block's format.
 */
#include "extra_info/metadata.h"

#include <cstdlib>
#include <new>
#include <utility>

namespace extra_info {

MetadataValue::MetadataValue(const void* data, uint64_t length) {
  if (length > 0 && data != nullptr) {
    // malloc pairs with the free in the destructor; mixing in new or delete would break that.
    data_ = static_cast<uint8_t*>(std::malloc(length));
    if (!data_) throw std::bad_alloc();
    std::memcpy(data_, data, length);
    length_ = length;
  }
}

MetadataValue::~MetadataValue() { std::free(data_); }

MetadataValue::MetadataValue(const MetadataValue& other) : MetadataValue(other.data_, other.length_) {}

MetadataValue& MetadataValue::operator=(const MetadataValue& other) {
  if (this == &other) return *this;
  // The copy is made before anything changes, so a failed allocation leaves this value intact; the
  // old buffer goes away with copy.
  MetadataValue copy(other);
  std::swap(data_, copy.data_);
  std::swap(length_, copy.length_);
  return *this;
}

MetadataValue::MetadataValue(MetadataValue&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), length_(std::exchange(other.length_, 0)) {}

MetadataValue& MetadataValue::operator=(MetadataValue&& other) noexcept {
  if (this != &other) {
    // The old buffer moves into other and is freed when other is destroyed.
    std::swap(data_, other.data_);
    std::swap(length_, other.length_);
  }
  return *this;
}

MetadataContainer::MetadataContainer(std::shared_ptr<MetadataSerializer> serializer)
    : serializer_(std::move(serializer)) {}

MetadataContainer::MetadataContainer(const MetadataValueMap& values,
                                     std::shared_ptr<MetadataSerializer> serializer)
    : values_(values), serializer_(std::move(serializer)) {}

// Without a serializer both directions fail, and Serialize also empties its output.
bool MetadataContainer::Deserialize(const std::string& block) {
  if (!serializer_) return false;
  return serializer_->Deserialize(block, values_);
}

bool MetadataContainer::Serialize(std::string& out) {
  if (!serializer_) {
    out.clear();
    return false;
  }
  return serializer_->Serialize(out, values_);
}

}  // namespace extra_info
