// The library's exception family. Every failure that is not a return code is
// thrown by value as one of these and caught by reference; the root does not
// derive from std::exception, so catch blocks must name it.
#pragma once

#include <string>

class QString;

namespace OstrelNative {

// Converts a narrow text in the current C locale to a wide string.
std::wstring toWideString(const std::string& narrow);

class Exception
{
public:
    Exception();
    explicit Exception(const wchar_t* message);
    explicit Exception(const std::wstring& message);
    explicit Exception(const QString& message);
    Exception(const Exception& other);
    Exception& operator=(const Exception& other);
    virtual ~Exception();

    void setMessage(const wchar_t* message);
    void setMessage(const std::wstring& message);
    void setMessage(const char* message);

    // The message for the user interface.
    QString message() const;
    const std::wstring& wideMessage() const { return mMessage; }

private:
    std::wstring mMessage;
};

class IOException : public Exception
{
public:
    IOException();
    ~IOException() override;
};

// A failed operating-system call. Code 0 means "the calling thread's last
// error" (errno); the message is the system's text for the code.
class SystemErrorException : public Exception
{
public:
    explicit SystemErrorException(int code);
    ~SystemErrorException() override;
};

// A broken internal precondition; the text names the source module and is meant
// for a developer.
class FileErrorException : public IOException
{
public:
    explicit FileErrorException(const char* module);
    ~FileErrorException() override;
};

} // namespace OstrelNative
