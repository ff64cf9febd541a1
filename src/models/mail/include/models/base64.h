// The base64 codec of the problem-report mail (RFC 4648, standard alphabet,
// "=" padding, no line breaks), also used for the report's inline
// screenshots. Decoding reads characters until the first "=" or the first
// one outside the alphabet and stops there; a final group of 2 or 3
// characters gives 1 or 2 bytes, a single leftover character nothing (the
// camera-metadata reader's rule, whose decoder this is).
#pragma once

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <string>

// The base64 text of `length` bytes at `bytes` (empty for none).
std::string base64Encode(const void* bytes, size_t length);
// The bytes of the text's base64 prefix.
std::string base64Decode(const std::string& text);

// Empties `out` and appends the base64 form of the `size` bytes at `data`;
// returns `out`. No bytes (size 0), a negative size, a null pointer with a
// positive size, or a size whose text would not fit a byte string leave `out`
// empty; the bytes are not read then.
QByteArray& Base64Encode(QByteArray& out, const char* data, int32_t size);
