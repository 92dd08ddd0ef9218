/*
 * Bounded reading and writing of fixed-width text, and character tests that ignore case.
 * Characters pass through unsigned char because the <cctype> functions are undefined for other
 * negative values.
 */
#include "TextUtils.h"

#include <cctype>
#include <cstring>

namespace Dovra {

std::string fixedText(const void* field, std::size_t size)
{
    const char* text = static_cast<const char*>(field);
    // strnlen stops at size, so a field filled to its last byte needs no terminator.
    return std::string(text, strnlen(text, size));
}

void boundedCopy(char* destination, std::size_t size, const char* source)
{
    if (size == 0)
        return;
    if (!source) {
        destination[0] = '\0';
        return;
    }
    // Stopping at size - 1 keeps room for the 0: with size 4, "abcdef" becomes "abc" and the 0
    // lands at index 3.
    const std::size_t n = strnlen(source, size - 1);
    std::memcpy(destination, source, n);
    destination[n] = '\0';
}

bool isBlank(const std::string& text)
{
    for (unsigned char c : text)
        if (!std::isspace(c))
            return false;
    return true;
}

bool isAllLetters(const std::string& text)
{
    if (text.empty())
        return false;
    for (unsigned char c : text)
        if (!std::isalpha(c))
            return false;
    return true;
}

namespace {
bool sameNoCase(char a, char b)
{
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}
} // namespace

bool startsWithNoCase(const std::string& text, const std::string& prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (!sameNoCase(text[i], prefix[i]))
            return false;
    return true;
}

bool equalsNoCase(const std::string& a, const std::string& b)
{
    // With equal sizes the prefix test covers the whole text.
    return a.size() == b.size() && startsWithNoCase(a, b);
}

} // namespace Dovra
