// printf-style formatting into std::string.
#pragma once

#include <cstdarg>
#include <string>
#include <vector>

std::string StringPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
const std::string& StringPrintfInto(std::string* dst, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
void StringAppendPrintf(std::string* dst, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
// Common worker: appends the formatted text; leaves dst unchanged on a
// formatting error. Allocates only for texts of 1024 characters or more.
void StringAppendV(std::string* dst, const char* format, va_list ap);
// Formats with the strings as the first of exactly 32 text arguments (the
// rest empty). More than 32 strings ends the process.
std::string StringPrintfVector(const char* format, const std::vector<std::string>& v);
