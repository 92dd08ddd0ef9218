// The turn a settings write waits for, held by somebody else for longer than
// any write waits: every write is refused in time, the waits that were given
// up cost one thread however many writes were refused, and the first write
// after the holder let go has its turn.
#include "settings/SettingsTurn.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

int threadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

} // namespace

TEST(SettingsTurn, AHeldTurnRefusesEveryWriteWithOneWaiterAndIsHadOnceLetGo)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const UniqueFd folder(::open(QFile::encodeName(dir.path()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(folder.valid());
    {
        SettingsTurn first;
        ASSERT_EQ(first.take(folder.get(), "Lumisto.ini", SettingsTurn::Scope::UsersOwn, 100), SettingsTurn::Outcome::Taken);
    }
    // Another open of the turn file holds it, as another process would.
    const UniqueFd holder(::openat(folder.get(), ".Lumisto.ini.turn", O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(holder.valid());
    ASSERT_EQ(::flock(holder.get(), LOCK_EX | LOCK_NB), 0);

    const int before = threadCount();
    for (int i = 0; i < 8; ++i) {
        SettingsTurn turn;
        EXPECT_EQ(turn.take(folder.get(), "Lumisto.ini", SettingsTurn::Scope::UsersOwn, 50), SettingsTurn::Outcome::Busy) << i;
        EXPECT_FALSE(turn.cause().isEmpty());
    }
    EXPECT_LE(threadCount(), before + 1) << "a waiter for every refused write";

    ASSERT_EQ(::flock(holder.get(), LOCK_UN), 0);
    SettingsTurn after;
    EXPECT_EQ(after.take(folder.get(), "Lumisto.ini", SettingsTurn::Scope::UsersOwn, 5000), SettingsTurn::Outcome::Taken);
}
