/*
 * Checks the message the exception types report, how an error number becomes text, and how narrow
 * text becomes wide text, with errno and the process locale as the global state involved.
 */
#include "system/Exception.h"

#include <QString>

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <fcntl.h>
#include <unistd.h>

using namespace OstrelNative;

TEST(Exception, MessagesOfTheFamily)
{
    EXPECT_TRUE(Exception().message().isEmpty());
    EXPECT_EQ(IOException().message(), QString("An I/O error has occurred"));

    const QString greek = QString::fromUtf8("Ζώνη 5 – κρυφή");
    EXPECT_EQ(Exception(greek).message(), greek);

    Exception e;
    e.setMessage("narrow text");
    EXPECT_EQ(e.message(), QString("narrow text"));
    e.setMessage("");
    EXPECT_TRUE(e.message().isEmpty());

    try {
        throw FileErrorException("native/analysis/Image/ImageTransform.cpp");
    } catch (const Exception& caught) {
        EXPECT_EQ(caught.message(), QString("native/analysis/Image/ImageTransform.cpp"));
    }
}

TEST(Exception, SystemErrorTexts)
{
    EXPECT_EQ(SystemErrorException(ENOENT).message(), QString("No such file or directory"));
    // Code 0 makes the exception take its text from errno, so errno is cleared first and the
    // failed open must be the last call to set it.
    errno = 0;
    ASSERT_EQ(::open("/nonexistent/lumisto/file", O_RDONLY), -1);
    EXPECT_EQ(SystemErrorException(0).message(), QString("No such file or directory"));
    EXPECT_EQ(SystemErrorException(987654).message(), QString("A system error has occurred."));
}

TEST(Exception, WideConversionUsesCurrentLocale)
{
    const char* old = std::setlocale(LC_CTYPE, nullptr);
    // A later setlocale call may overwrite the string behind old, so its text is copied before the
    // switch.
    const std::string saved = old ? old : "C";
    std::setlocale(LC_CTYPE, "C.UTF-8");
    EXPECT_EQ(toWideString("gr\xc3\xbc\xc3\x9f"), L"gr\u00fc\u00df");
    EXPECT_EQ(toWideString(""), L"");
    std::setlocale(LC_CTYPE, saved.c_str());
}
