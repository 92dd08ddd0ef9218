// Helpers of the TIFF tests: running the independent readers and writers
// (libtiff's tools and Python's tifffile) and reading files back.
#pragma once

#include "TIFFException.h"
#include "TIFFRead.h"

#include <QByteArray>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace TiffTest {

struct ProgramResult
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

inline ProgramResult run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    ProgramResult result;
    if (!process.waitForStarted(10000)) {
        result.err = "could not start " + program.toUtf8();
        return result;
    }
    process.waitForFinished(60000);
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

// The Python of the Debian packages, which has tifffile and numpy.
inline ProgramResult python(const QStringList& arguments)
{
    return run(QStringLiteral("/usr/bin/python3"),
               QStringList{QStringLiteral(LUMISTO_FILEIO_TEST_DIR "/tiff_crosscheck.py")} + arguments);
}

inline QJsonObject tifffileDump(const QString& path)
{
    const ProgramResult r = python({QStringLiteral("dump"), path});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    return QJsonDocument::fromJson(r.out).object();
}

inline QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The message of the exception the call throws; empty when it throws none.
inline QString messageOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const OstrelNative::Exception& e) {
        return e.message();
    }
    return QString();
}

inline std::vector<uint16_t> pixelsOf(const OstrelNative::RawImage& image)
{
    OstrelNative::RawImageConstClaim c(image);
    return std::vector<uint16_t>(c.data(), c.data() + c.pixelCount());
}

} // namespace TiffTest
