/*
 * Builds the messages carried by the exception family and converts them between narrow, wide and
 * Qt text. Every message is stored as a wide string, so narrow texts pass through toWideString on
 * their way in and message() converts to QString on the way out. A system error starts with a
 * general sentence and replaces it only when the system has a usable text for the code.
 */
#include "system/Exception.h"

#include <QString>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string.h>

namespace OstrelNative {

std::wstring toWideString(const std::string& narrow)
{
    const std::size_t length = narrow.size();
    // A wide character uses up at least one input byte, so length + 1 elements are always enough.
    std::unique_ptr<wchar_t[]> buffer(new wchar_t[length + 1]);
    std::mbstate_t state{};
    const char* src = narrow.c_str();
    std::size_t converted = std::mbsrtowcs(buffer.get(), &src, length, &state);
    if (converted == static_cast<std::size_t>(-1))
        converted = 0; // an invalid sequence: nothing trustworthy to keep
    buffer[converted] = L'\0';
    return std::wstring(buffer.get(), converted);
}

Exception::Exception() = default;
Exception::Exception(const wchar_t* message) : mMessage(message ? message : L"") {}
Exception::Exception(const std::wstring& message) : mMessage(message) {}
Exception::Exception(const QString& message) : mMessage(message.toStdWString()) {}
Exception::Exception(const Exception& other) = default;
Exception& Exception::operator=(const Exception& other) = default;
Exception::~Exception() = default;

void Exception::setMessage(const wchar_t* message) { mMessage = message ? message : L""; }
void Exception::setMessage(const std::wstring& message) { mMessage = message; }
void Exception::setMessage(const char* message) { mMessage = toWideString(message ? message : ""); }

QString Exception::message() const
{
    return QString::fromWCharArray(mMessage.data(), static_cast<int>(mMessage.size()));
}

IOException::IOException() : Exception(L"An I/O error has occurred") {}
IOException::~IOException() = default;

namespace {
// strerror_r comes in two flavours; both overloads end up here.
[[maybe_unused]] const char* pickErrorText(int /*result*/, const char* buffer) { return buffer; }
// Overload resolution on the return type of strerror_r picks the right one. The variant returning
// a pointer may leave the buffer untouched, so its result must be used.
[[maybe_unused]] const char* pickErrorText(const char* result, const char* /*buffer*/) { return result; }

bool isUnknownErrorText(const char* text)
{
    // Comparing 13 characters also catches texts with the number appended, such as "Unknown error
    // 9999".
    return text == nullptr || *text == '\0' || std::strncmp(text, "Unknown error", 13) == 0;
}
} // namespace

SystemErrorException::SystemErrorException(int code) : Exception(L"A system error has occurred.")
{
    if (code == 0)
        code = errno;
    // With errno also 0 there is nothing to look up, and the general sentence stays.
    if (code == 0)
        return;
    char buffer[256] = {0};
    const char* text = pickErrorText(strerror_r(code, buffer, sizeof buffer), buffer);
    if (!isUnknownErrorText(text))
        setMessage(text);
}
SystemErrorException::~SystemErrorException() = default;

// The IOException constructor has already set its general text; the module name replaces it.
FileErrorException::FileErrorException(const char* module)
{
    setMessage(module);
}
FileErrorException::~FileErrorException() = default;

} // namespace OstrelNative
