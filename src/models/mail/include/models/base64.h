// Base64 text of a run of bytes, as the problem-report mail client sends its
// sign-in texts (RFC 4648, standard alphabet, "=" padding, no line breaks).
#pragma once

#include <QByteArray>
#include <cstdint>

// Empties `out` and appends the base64 form of the `size` bytes at `data`;
// returns `out`. No bytes (size 0), a negative size, a null pointer with a
// positive size, or a size whose text would not fit a byte string leave `out`
// empty; the bytes are not read then.
QByteArray& Base64Encode(QByteArray& out, const char* data, int32_t size);
