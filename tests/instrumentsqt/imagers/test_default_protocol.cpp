#include "FileSizeLimit.h"
#include "TemporaryHome.h"

#include "ProtocolIO.h"
#include "protocols/Imager.h"
#include "protocols/ProtocolSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace {

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(DefaultProtocol, MissingOrUnreadableFileGivesTheNimbraDefaults)
{
    TemporaryHome home;
    const ProtocolSettings defaults(1);
    EXPECT_TRUE(Imager::defaultProtocol().equals(defaults));

    EXPECT_TRUE(QDir().mkpath(QFileInfo(Imager::defaultProtocolPath()).absolutePath()));
    TemporaryHome::writeFile(Imager::defaultProtocolPath(), "not a protocol file");
    EXPECT_TRUE(Imager::defaultProtocol().equals(defaults));
    EXPECT_EQ(QFileInfo(Imager::defaultProtocolPath()).fileName(), QStringLiteral("DefaultProtocol.ptl"));
}

TEST(DefaultProtocol, RoundTripAndAFailedWriteKeepsTheOldFile)
{
    TemporaryHome home;
    ProtocolSettings edited(1);
    edited.setReportTitle(QStringLiteral("Front button run"));
    edited.setEnableReport(true);
    ASSERT_TRUE(Imager::setDefaultProtocol(edited));
    EXPECT_TRUE(Imager::defaultProtocol().equals(edited));

    const QByteArray before = contents(Imager::defaultProtocolPath());
    ASSERT_GT(before.size(), 64);
    ProtocolSettings next(1);
    next.setReportTitle(QString(4000, QLatin1Char('x')));
    {
        FileSizeLimit limit(64);
        EXPECT_FALSE(Imager::setDefaultProtocol(next));
    }
    EXPECT_EQ(contents(Imager::defaultProtocolPath()), before);
    EXPECT_TRUE(Imager::defaultProtocol().equals(edited));
}

} // namespace
