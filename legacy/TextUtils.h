// Small text helpers for the fixed-width, not necessarily terminated texts of
// the older files.
#pragma once

#include <cstddef>
#include <string>

namespace Dovra {

// The text of a fixed field: up to the first 0 byte, at most `size` bytes.
std::string fixedText(const void* field, std::size_t size);
// Copies at most size - 1 characters and a terminating 0 (no source: empty).
void boundedCopy(char* destination, std::size_t size, const char* source);
// No text, or only ASCII white space.
bool isBlank(const std::string& text);
// Non-empty and every character an ASCII letter.
bool isAllLetters(const std::string& text);
// Case-insensitive (ASCII) comparison of the first n characters.
bool startsWithNoCase(const std::string& text, const std::string& prefix);
bool equalsNoCase(const std::string& a, const std::string& b);

} // namespace Dovra
