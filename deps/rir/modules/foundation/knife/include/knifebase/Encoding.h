// Conversions between UTF-8, the wide encoding (UTF-16 in char16_t units)
// and the C runtime locale's multibyte encoding ("ANSI"). Counts are in units
// of the text concerned and never include the terminating zero.
//
//  raw:      (source, length, out, capacity) -> count; capacity 0 asks for
//            the count needed; no terminator is written.
//  Buf:      into a caller's buffer, terminated; a null out asks for the
//            count needed; a UTF-8 text that does not fit gives "" and 0.
//  Alloc:    malloc'ed, terminated result stored in *out (free() it).
// A source length of 0 means "up to the terminating zero". A UTF-8 source
// starting with the byte order mark is converted without it. Invalid UTF-8 or
// UTF-16 becomes U+FFFD.
#pragma once

#include <cstddef>

size_t Utf8ToWideRaw(const char* source, size_t length, char16_t* out, size_t capacity);
size_t WideToUtf8Raw(const char16_t* source, size_t length, char* out, size_t capacity);

size_t AnsiToWideBuf(const char* source, size_t length, char16_t* out, size_t capacity);
size_t Utf8ToWideBuf(const char* source, size_t length, char16_t* out, size_t capacity);
size_t WideToAnsiBuf(const char16_t* source, size_t length, char* out, size_t capacity);
size_t WideToUtf8Buf(const char16_t* source, size_t length, char* out, size_t capacity);

size_t AnsiToWideAlloc(const char* source, size_t length, char16_t** out);
size_t Utf8ToWideAlloc(const char* source, size_t length, char16_t** out);
size_t WideToAnsiAlloc(const char16_t* source, size_t length, char** out);
size_t WideToUtf8Alloc(const char16_t* source, size_t length, char** out);
size_t Utf8ToAnsiAlloc(const char* source, size_t length, char** out);
size_t AnsiToUtf8Alloc(const char* source, size_t length, char** out);
