// The key-to-bytes metadata map and the serializer interface.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <type_traits>

namespace extra_info {

// An owned, untyped byte string. Copies are deep.
class MetadataValue {
 public:
  MetadataValue() = default;
  MetadataValue(const void* data, uint64_t length);
  // The size is passed along, so zero bytes inside the string are kept.
  explicit MetadataValue(const std::string& bytes) : MetadataValue(bytes.data(), bytes.size()) {}
  // Stores the text without its terminator. The pointer must not be null, since strlen reads
  // through it.
  explicit MetadataValue(const char* text) : MetadataValue(text, std::strlen(text)) {}
  // Stores the object's bytes as they lie in memory, so an int32_t gives 4 bytes in host order.
  // Pointers are excluded because their address would be stored instead of what they point to.
  template <typename T, typename = std::enable_if_t<std::is_trivially_copyable_v<T> &&
                                                    !std::is_pointer_v<T>>>
  explicit MetadataValue(const T& value) : MetadataValue(&value, sizeof(T)) {}
  virtual ~MetadataValue();

  MetadataValue(const MetadataValue& other);
  MetadataValue& operator=(const MetadataValue& other);
  MetadataValue(MetadataValue&& other) noexcept;
  MetadataValue& operator=(MetadataValue&& other) noexcept;

  // The first min(length, sizeof(T)) bytes over a zeroed T.
  template <typename T>
  T As() const {
    static_assert(std::is_trivially_copyable_v<T>);
    unsigned char raw[sizeof(T)] = {};
    // A shorter value is padded with zeros, not sign-extended: on a little-endian machine a stored
    // int32_t of -1 read as int64_t gives 4294967295.
    if (data_) std::memcpy(raw, data_, length_ < sizeof(T) ? length_ : sizeof(T));
    // Copying a byte other than 0 or 1 into a bool is undefined, so the byte is compared instead.
    // Only the first byte counts.
    if constexpr (std::is_same_v<T, bool>) {
      return raw[0] != 0;
    } else {
      T out;
      // Copying avoids reading through a cast pointer, which would need data_ to be aligned for T.
      std::memcpy(&out, raw, sizeof(T));
      return out;
    }
  }

  const uint8_t* data() const { return data_; }
  uint64_t length() const { return length_; }
  std::string ToString() const { return data_ ? std::string(reinterpret_cast<const char*>(data_), length_) : std::string(); }

 private:
  // Null means no bytes: As then returns a zeroed T and ToString an empty string.
  uint8_t* data_ = nullptr;
  uint64_t length_ = 0;
};

using MetadataValueMap = std::map<std::string, MetadataValue>;

class MetadataSerializer {
 public:
  virtual ~MetadataSerializer() = default;
  virtual bool Deserialize(const std::string& block, MetadataValueMap& values) = 0;
  virtual bool Serialize(std::string& out, const MetadataValueMap& values) = 0;
  virtual bool DebugStringOfBuffer(const std::string& block, std::string& out) = 0;
};

// Holds one metadata map together with the serializer for its block format. The container cannot
// be copied, but its serializer is held by shared_ptr and may serve several containers.
class MetadataContainer {
 public:
  explicit MetadataContainer(std::shared_ptr<MetadataSerializer> serializer);
  MetadataContainer(const MetadataValueMap& values, std::shared_ptr<MetadataSerializer> serializer);
  virtual ~MetadataContainer() = default;
  MetadataContainer(const MetadataContainer&) = delete;
  MetadataContainer& operator=(const MetadataContainer&) = delete;

  bool Contains(const std::string& key) const { return values_.count(key) != 0; }
  // Throws std::out_of_range for a missing key.
  const MetadataValue& Get(const std::string& key) const { return values_.at(key); }
  // Adds the key or overwrites its value in place, so a reference obtained earlier from Get stays
  // valid and shows the new bytes. Remove ends the life of such a reference.
  void Set(const std::string& key, const MetadataValue& value) { values_[key] = value; }
  void Remove(const std::string& key) { values_.erase(key); }

  bool Deserialize(const std::string& block);
  bool Serialize(std::string& out);

  const std::shared_ptr<MetadataSerializer>& serializer() const { return serializer_; }
  // Read access to the whole map (diagnostics and the sample tools).
  const MetadataValueMap& values() const { return values_; }

 private:
  MetadataValueMap values_;
  std::shared_ptr<MetadataSerializer> serializer_;
};

}  // namespace extra_info
