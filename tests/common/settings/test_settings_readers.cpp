// A colleague's save that writes the machine-wide settings file in place
// holds its turn (and the file's own lock) for the whole write. A reader that meets
// the file half written waits for the write to end and reads the whole new
// file: never half a file, never a value lost to it.
#include "OnBusyLock.h"
#include "TemporaryHome.h"

#include "settings/Settings.h"
#include "settings/SettingsTurn.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

TEST(SettingsReaders, AReaderWaitsForASaveWritingTheMachineWideFileInPlace)
{
    TemporaryHome home;
    const QString file = home.machineIni();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
    {
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("[lab]\nfirst=old\nlast=old\n");
    }
    QByteArray hers("[lab]\nfirst=new\n");
    for (int i = 0; i < 200; ++i)
        hers += "key" + QByteArray::number(i) + "=value " + QByteArray::number(i) + "\n";
    hers += "last=new\n";

    // Her save: the turn, the file's lock, and half of her file written into it.
    const UniqueFd folder(::open(QFile::encodeName(QFileInfo(file).absolutePath()).constData(),
                                 O_PATH | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(folder.valid());
    {
        SettingsTurn made;
        ASSERT_EQ(made.take(folder.get(), "Lumisto.ini", SettingsTurn::Scope::Shared, 1000), SettingsTurn::Outcome::Taken);
    }
    // Held by her process, through its own descriptor.
    const int turn = ::openat(folder.get(), ".Lumisto.ini.turn", O_RDWR | O_CLOEXEC);
    ASSERT_GE(turn, 0);
    ASSERT_EQ(::flock(turn, LOCK_EX), 0);
    const int writer = ::open(QFile::encodeName(file).constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::flock(writer, LOCK_EX), 0);
    const QByteArray half = hers.left(hers.size() / 2);
    ASSERT_EQ(::pwrite(writer, half.constData(), size_t(half.size()), 0), half.size());
    ASSERT_EQ(::ftruncate(writer, half.size()), 0);

    const OnBusyLock finish([&] {
        const QByteArray rest = hers.mid(half.size());
        EXPECT_EQ(::pwrite(writer, rest.constData(), size_t(rest.size()), half.size()), rest.size());
        ::close(writer);
        ::close(turn);
    });
    const Settings settings{QLatin1String(kSettingsOrganizationName), QLatin1String(kSettingsApplicationName)};
    EXPECT_EQ(settings.systemValue(QStringLiteral("lab"), QStringLiteral("first")).toString(), QStringLiteral("new"));
    EXPECT_EQ(settings.systemValue(QStringLiteral("lab"), QStringLiteral("key150")).toString(), QStringLiteral("value 150"));
    EXPECT_EQ(settings.systemValue(QStringLiteral("lab"), QStringLiteral("last")).toString(), QStringLiteral("new"));
    EXPECT_GE(OnBusyLock::busyCount(), 1) << "the reader never met her lock";
}
