// The instruments' set-up dialogs write only what the user changed: OK
// without a change leaves every settings file as another program last wrote
// it, byte for byte and unwritten, and a change reaches its file with what
// another program stored meanwhile kept beside it.
#include "HoodWizardFixtures.h"
#include "WizardFixtures.h"

#include "wizards/InstrumentResources.h"
#include "wizards/InstrumentSetupDialog.h"
#include "wizards/InstrumentSetupNMDialog.h"
#include "wizards/InstrumentSetupPNVDialog.h"

#include "imagers/NimbraImager.h"
#include "imagers/TolvarImager.h"
#include "widgets/CommonResources.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDirIterator>
#include <QMap>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>

namespace {

struct FileState
{
    QByteArray bytes;
    QDateTime modified;
    bool operator==(const FileState& other) const { return bytes == other.bytes && modified == other.modified; }
};

// Every file of the user's and the machine's settings folders, with its
// content and its time stamp (a file written again with the same bytes
// shows a new time).
QMap<QString, FileState> filesOnDisk()
{
    QMap<QString, FileState> files;
    for (const char* variable : {"XDG_CONFIG_HOME", "LUMISTO_DATA_DIR"}) {
        QDirIterator it(qEnvironmentVariable(variable), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            files.insert(path, {file.readAll(), QFileInfo(path).lastModified()});
        }
    }
    return files;
}

// Puts every file's time stamp an hour back, so that any write shows.
void backdateFiles()
{
    const QDateTime back = QDateTime::currentDateTime().addSecs(-3600);
    for (const QString& path : filesOnDisk().keys()) {
        QFile file(path);
        if (file.open(QIODevice::ReadWrite))
            file.setFileTime(back, QFileDevice::FileModificationTime);
    }
}

// Another program of the lab, while the dialog is open, stores a value in
// the user's and the machine's settings and sets the hood's second filter.
void anotherProgramWrites()
{
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    const QString data = qEnvironmentVariable("LUMISTO_DATA_DIR");
    TemporaryHome::writeFile(config + QStringLiteral("/Varnel/Lumisto.ini"),
                             "[Main]\nShowQuickGuidePage=false\nColleague=written while open\n");
    TemporaryHome::writeFile(data + QStringLiteral("/Varnel/Lumisto.ini"),
                             "[Main]\nDefault%20Imager=4\nColleague=written while open\n");
    TolvarImager colleague(nullptr, true);
    colleague.rereadHardwareOptions();
    colleague.setFilter2(2);
    ASSERT_TRUE(colleague.writeHardwareOptions(TolvarImager::Filter2Option));
}

void pressOk(QDialog& dialog)
{
    QAbstractButton* ok = nullptr;
    if (auto* box = dialog.findChild<QDialogButtonBox*>())
        ok = box->button(QDialogButtonBox::Ok);
    if (!ok)
        ok = dialog.findChild<QPushButton*>(QStringLiteral("okButton"));
    ASSERT_NE(ok, nullptr);
    ok->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// A set-up dialog on its own imager in a home of its own, handed over open.
using Opener = std::function<void(const std::function<void(QDialog&)>&)>;

void settingsBeforeOpening()
{
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    const QString data = qEnvironmentVariable("LUMISTO_DATA_DIR");
    TemporaryHome::writeFile(config + QStringLiteral("/Varnel/Lumisto.ini"), "[Main]\nShowQuickGuidePage=true\n");
    TemporaryHome::writeFile(data + QStringLiteral("/Varnel/Lumisto.ini"), "[Main]\nDefault%20Imager=2\n");
}

} // namespace

TEST(SetupDialogsWriteOnlyChanges, OkWithoutAChangeLeavesEverySettingsFileAsAnotherProgramWroteIt)
{
    const Opener hood = [](const std::function<void(QDialog&)>& use) {
        SimulatedHoodImager f;
        settingsBeforeOpening();
        InstrumentSetupDialog dialog(&f.imager, nullptr);
        dialog.show();
        use(dialog);
        EXPECT_TRUE(f.dialogs.messages().isEmpty());
    };
    const Opener nimbra = [](const std::function<void(QDialog&)>& use) {
        initCommonResources();
        initInstrumentResources();
        TemporaryHome home;
        settingsBeforeOpening();
        ScriptedDialogs dialogs;
        NimbraImager imager;
        InstrumentSetupNMDialog dialog(&imager, nullptr, nullptr);
        dialog.show();
        use(dialog);
        EXPECT_TRUE(dialogs.messages().isEmpty());
    };
    const Opener tray = [](const std::function<void(QDialog&)>& use) {
        initCommonResources();
        initInstrumentResources();
        SimulatedTray f(false, {1, 3});
        settingsBeforeOpening();
        ScriptedDialogs dialogs;
        InstrumentSetupPNVDialog dialog(&f.imager, nullptr);
        dialog.show();
        use(dialog);
        EXPECT_TRUE(dialogs.messages().isEmpty());
    };
    struct Row
    {
        const char* name;
        Opener open;
        // The user's change, where the row makes one, and the file it reaches.
        std::function<void(QDialog&)> change;
        const char* changedFile;
    };
    const Row rows[] = {
        {"hood's Instrument Setup", hood, nullptr, nullptr},
        {"Nimbra's Instrument Setup", nimbra, nullptr, nullptr},
        {"tray imager's Instrument Setup", tray, nullptr, nullptr},
        {"hood's Instrument Setup, blue screen ticked", hood,
         [](QDialog& dialog) { dialog.findChild<QCheckBox*>(QStringLiteral("blueCheckBox"))->click(); },
         "Ombrion/kqsettings.xml"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.open([&](QDialog& dialog) {
            ASSERT_NO_FATAL_FAILURE(anotherProgramWrites());
            backdateFiles();
            const QMap<QString, FileState> before = filesOnDisk();
            ASSERT_FALSE(before.isEmpty());
            if (row.change)
                row.change(dialog);
            ASSERT_NO_FATAL_FAILURE(pressOk(dialog));
            const QMap<QString, FileState> after = filesOnDisk();
            EXPECT_EQ(after.keys(), before.keys());
            const QString changed = row.changedFile
                                        ? qEnvironmentVariable("LUMISTO_DATA_DIR") + QLatin1Char('/')
                                              + QLatin1String(row.changedFile)
                                        : QString();
            for (auto it = before.cbegin(); it != before.cend(); ++it) {
                if (it.key() == changed)
                    EXPECT_NE(after.value(it.key()).bytes, it->bytes) << qPrintable(it.key());
                else
                    EXPECT_TRUE(after.value(it.key()) == *it) << qPrintable(it.key());
            }
            if (row.change) {
                // The change is the hood's at the next start, the other
                // program's filter beside it.
                const TolvarImager nextStart(nullptr, true);
                EXPECT_TRUE(nextStart.useBlueConversion());
                EXPECT_EQ(nextStart.filter2(), 2);
            }
        });
    }
}
