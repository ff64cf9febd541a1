// Whole-file reads and writes, and file status queries. Paths are byte
// strings handed to the C runtime as they are. Nothing here logs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace knife {

// The whole file; false (and an empty output) when it cannot be read.
bool ReadFileToString(const std::string& path, std::string* output);
// At most maxCount bytes.
bool ReadFileToString(const std::string& path, size_t maxCount, std::string* output);
bool ReadFileToBytes(const std::string& path, std::vector<uint8_t>* output);
bool ReadFileToBytes(const std::string& path, size_t maxCount, std::vector<uint8_t>* output);

// Creates or truncates the file and writes count bytes.
bool WriteFile(const std::string& path, const void* data, size_t count);
// Appends count bytes, creating the file when missing.
bool AppendFile(const std::string& path, const void* data, size_t count);

bool IsFile(const std::string& path);
bool IsDirectory(const std::string& path);
bool GetFileSize(const std::string& path, uint64_t* size);

}  // namespace knife
