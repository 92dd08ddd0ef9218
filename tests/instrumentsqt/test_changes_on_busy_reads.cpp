// The lab's shared lists and set-ups that this program changes as their file
// holds them now: where the read of the file met a colleague's save held past
// a reader's wait, or the file was torn by a save cut short, nothing is known
// of the file, so no change is written over it, even where the colleague's
// save ends just before the write would take the file. The colleague's entry
// stays.
#include "HeldInPlaceWrite.h"
#include "ScriptedDialogs.h"
#include "TemporaryHome.h"

#include "imagers/PendrelImager.h"
#include "imagers/PendrelTraySettingsIF.h"
#include "imagers/TolvarImager.h"
#include "protocols/Application.h"
#include "protocols/ApplicationGroup.h"
#include "saving/FileLock.h"
#include "settings/DataFolders.h"
#include "wizards/PendrelTraySettings.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>

#include <sys/file.h>

namespace {

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The colleague's save held at the file: readers meet it for their whole
// wait, and it ends the moment a writer of this program asks for the file's
// exclusive lock, as a save that does not take the turn would end then.
HeldInPlaceWrite* gColleague = nullptr;

int finishAtWritersLock(int fd, int operation)
{
    const int result = ::flock(fd, operation);
    if (result != 0 && errno == EWOULDBLOCK && (operation & LOCK_EX) && gColleague) {
        gColleague->finish();
        gColleague = nullptr;
        errno = EWOULDBLOCK;
    }
    return result;
}

std::vector<QString> names(ApplicationGroup* read)
{
    const std::unique_ptr<ApplicationGroup> group(read);
    std::vector<QString> list;
    for (int i = 0; group && i < group->count(); ++i)
        list.push_back(group->at(i)->name());
    return list;
}

bool contains(const std::vector<QString>& list, const char* name)
{
    return std::find(list.begin(), list.end(), QString::fromLatin1(name)) != list.end();
}

// One store: its file; the colleague's two versions written (the second
// adds her entry) and their bytes; this program's change; whether her entry
// is in the file.
struct Store
{
    const char* name;
    std::function<QString()> path;
    std::function<void(int version)> colleagueWrites;
    std::function<void()> change;
    std::function<bool()> hersKept;
    // Whether a change refused over a file not read whole is told in words
    // (the hood's options are a set-up's, whose window tells it).
    bool toldWhenRefused;
};

ApplicationGroup* hoodGroup(int version)
{
    auto* group = new ApplicationGroup(QStringLiteral("Custom"));
    group->append(new OmbrionApplication(QStringLiteral("theirs"), 1, 1));
    if (version == 2)
        group->append(new OmbrionApplication(QStringLiteral("theirs too"), 1, 1));
    return group;
}

ApplicationGroup* trayGroup(int version)
{
    auto* group = new ApplicationGroup(QStringLiteral("Custom"));
    group->append(new PendrelApplication(QStringLiteral("theirs"), 0));
    if (version == 2)
        group->append(new PendrelApplication(QStringLiteral("theirs too"), 0));
    return group;
}

std::vector<Store> stores(TolvarImager& hood, PendrelImager& tray, std::unique_ptr<PendrelTraySettings>& lists)
{
    const QString trayLists = QDir(commonAppDataDir()).filePath(QStringLiteral("PNV/platesettings.xml"));
    return {
        {"the hood's custom applications", [&hood] { return hood.customApplicationsPath(); },
         [&hood](int version) {
             const std::unique_ptr<ApplicationGroup> group(hoodGroup(version));
             ASSERT_TRUE(hood.writeCustomApplications(*group));
         },
         [&hood] { hood.addCustomApplication(new OmbrionApplication(QStringLiteral("mine"), 1, 1)); },
         [&hood] { return contains(names(hood.readCustomApplications()), "theirs too"); }, true},
        {"the tray imager's custom applications", [] { return PendrelImager::customApplicationsPath(); },
         [&tray](int version) {
             const std::unique_ptr<ApplicationGroup> group(trayGroup(version));
             ASSERT_TRUE(tray.writeCustomApplications(*group));
         },
         [&tray] { tray.addCustomApp(new PendrelApplication(QStringLiteral("mine"), 0)); },
         [&tray] { return contains(names(tray.customApps()), "theirs too"); }, true},
        {"the tray lists", [trayLists] { return trayLists; },
         [](int version) {
             PendrelTraySettings colleague(false);
             colleague.clearAllTrays();
             colleague.setTrayAvailable(PendrelApplication::UVTray);
             if (version == 2)
                 colleague.setTrayAvailable(PendrelApplication::NimbraTray);
         },
         [&lists] {
             // Made while the file held her first version.
             lists->setTrayAvailable(PendrelApplication::BlueTray);
         },
         [] { return PendrelTraySettings(false).isTrayAvailable(PendrelApplication::NimbraTray); }, true},
        {"the hood's options", [&hood] { return hood.hardwareOptionsPath(); },
         [](int version) {
             TolvarImager colleague(nullptr, true);
             colleague.setUseWhiteConversion(version == 2);
             colleague.setFilter2(4);
             ASSERT_TRUE(colleague.writeHardwareOptions(TolvarImager::AllHardwareOptions));
         },
         [&hood] {
             hood.setFilter2(3);
             hood.writeHardwareOptions(TolvarImager::Filter2Option);
         },
         [] { return TolvarImager(nullptr, true).useWhiteConversion(); }, false},
    };
}

// The imagers whose stores the tests change, in the test's home.
struct Imagers
{
    TemporaryHome home;
    ScriptedDialogs dialogs;
    PendrelTraySettingsIF traySettings{true};
    PendrelImager tray{&traySettings};
    TolvarImager hood{nullptr, true};
    std::unique_ptr<PendrelTraySettings> lists;

    std::vector<Store> stores() { return ::stores(hood, tray, lists); }
    // The hood and the lists take what the files hold now.
    void readAgain()
    {
        hood.readHardwareOptions();
        lists = std::make_unique<PendrelTraySettings>(false);
    }
};

} // namespace

TEST(ChangesOnBusyReads, AChangeWhoseReadMetAHeldSaveKeepsTheColleaguesEntry)
{
    Imagers imagers;
    for (const Store& store : imagers.stores()) {
        SCOPED_TRACE(store.name);
        const QString path = store.path();
        ASSERT_FALSE(path.isEmpty());
        ASSERT_NO_FATAL_FAILURE(store.colleagueWrites(2));
        const QByteArray hers = bytesOf(path);
        ASSERT_NO_FATAL_FAILURE(store.colleagueWrites(1));
        ASSERT_FALSE(store.hersKept());
        imagers.readAgain();

        {
            HeldInPlaceWrite held(path, hers);
            gColleague = &held;
            setLockFunctionForTests(&finishAtWritersLock);
            store.change();
            setLockFunctionForTests(nullptr);
            gColleague = nullptr;
        }
        EXPECT_TRUE(store.hersKept()) << bytesOf(path).constData();
        imagers.lists.reset();
    }
}

TEST(ChangesOnBusyReads, AChangeOverATornFileWritesNothingOverIt)
{
    Imagers imagers;
    ScriptedDialogs& dialogs = imagers.dialogs;
    for (const Store& store : imagers.stores()) {
        SCOPED_TRACE(store.name);
        const QString path = store.path();
        ASSERT_NO_FATAL_FAILURE(store.colleagueWrites(2));
        imagers.readAgain();
        // Her save cut off halfway, zeros where the rest should be.
        const QByteArray hers = bytesOf(path);
        const QByteArray torn = hers.left(hers.size() / 2) + QByteArray(32, '\0');
        TemporaryHome::writeFile(path, torn);
        dialogs.clear();

        store.change();
        EXPECT_EQ(bytesOf(path), torn);
        EXPECT_EQ(dialogs.messages().size(), store.toldWhenRefused ? 1 : 0) << qPrintable(dialogs.lastText());
        imagers.lists.reset();
    }
}
