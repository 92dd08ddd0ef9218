#include "FileBytes.h"
#include "FileSizeLimit.h"
#include "JournalFixture.h"
#include "ScriptedDialogs.h"
#include "TemporaryHome.h"

#include "imagers/NimbraImager.h"
#include "wizards/DefaultProtocolEditor.h"
#include "wizards/InstrumentResources.h"
#include "wizards/InstrumentSetupNMDialog.h"
#include "wizards/PendrelTraySettings.h"

#include "ProtocolIO.h"
#include "protocols/Application.h"
#include "protocols/Imager.h"
#include "protocols/ProtocolSettings.h"
#include "saving/UnfinishedSaves.h"
#include "system/Exception.h"
#include "widgets/CommonResources.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace {

// The files in the folder that holds path, the journal's included.
QStringList filesBeside(const QString& path)
{
    return QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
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

    const QByteArray before = bytesOf(Imager::defaultProtocolPath());
    ASSERT_GT(before.size(), 64);
    ProtocolSettings next(1);
    next.setReportTitle(QString(4000, QLatin1Char('x')));
    {
        FileSizeLimit limit(64);
        EXPECT_FALSE(Imager::setDefaultProtocol(next));
    }
    EXPECT_EQ(bytesOf(Imager::defaultProtocolPath()), before);
    EXPECT_TRUE(Imager::defaultProtocol().equals(edited));
}

// A default protocol of the lab's, with its band sensitivity, and a report
// title long enough to make its file several of the journal's pieces long.
ProtocolSettings labsDefault(int imagerType, int sensitivity, char filler)
{
    ProtocolSettings protocol(imagerType);
    if (imagerType == 4)
        protocol.setApplication(new PendrelApplication(11, PendrelApplication::UVTray));
    protocol.setBandSensitivity(sensitivity);
    protocol.setReportTitle(QString(6 * int(kJournalPiece), QLatin1Char(filler)));
    return protocol;
}

QByteArray fileOf(const ProtocolSettings& protocol, const QString& path)
{
    saveProtocolFile(&protocol, path);
    return bytesOf(path);
}

} // namespace

// Each default protocol (the Nimbra imager's and a tray's) torn by a save of
// it that did not finish meets the journal of that save at its next read: a
// journal that can put it back does so, and the lab's band sensitivity (21)
// is read, not the built-in 50. A journal that cannot (its backup damaged
// since) leaves the file not known: the user is told once, the built-in
// defaults stand in for the session (the Nimbra imager's front button) or no
// protocol is read (a tray's), and the next save of that default protocol is
// refused in words, leaving the torn file and the journal, whose backup
// holds the only copy of what the file held, as they are.
TEST(DefaultProtocol, ATornDefaultProtocolIsPutBackOrNotKnownAndNeverWrittenOver)
{
    initCommonResources();
    initInstrumentResources();
    struct Case
    {
        const char* what;
        bool tray;       // the tray settings' default protocol, else the Nimbra imager's
        bool usable;     // the journal can put the file back
        const char* told;
    };
    const Case cases[] = {
        {"the Nimbra imager's, put back", false, true, "The file was put back to what it held before that save."},
        {"the Nimbra imager's, its backup damaged", false, false, "is damaged"},
        {"a tray's, put back", true, true, "The file was put back to what it held before that save."},
        {"a tray's, its backup damaged", true, false, "is damaged"},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.what);
        TemporaryHome home;
        ScriptedDialogs dialogs;
        PendrelTraySettings traySettings(false);
        traySettings.setTrayAvailable(PendrelApplication::UVTray);
        const int imagerType = one.tray ? 4 : 1;
        const QString path =
            one.tray ? traySettings.defaultProtocolPath(PendrelApplication::UVTray) : Imager::defaultProtocolPath();
        const QByteArray before = fileOf(labsDefault(imagerType, 21, 'a'), home.path("before.ptl"));
        const QByteArray after = fileOf(labsDefault(imagerType, 30, 'b'), home.path("after.ptl"));
        ASSERT_GT(after.size(), 4 * kJournalPiece);
        const QByteArray torn = JournalFixture::tornBetween(before, after);
        ASSERT_TRUE(torn != before && torn != after);
        TemporaryHome::writeFile(path, torn);
        const QString backup = path + QStringLiteral(".lumisto-backup-Ab3dE9");
        TemporaryHome::writeFile(backup, one.usable ? before : QByteArray(before).replace(200, 1, "#"));
        TemporaryHome::writeFile(backup + ".original", JournalFixture::recordTextOf(path, before, after));
        if (one.tray)
            traySettings.readSettings();
        const QStringList journal = filesBeside(path);

        JournalFixture::Told told;
        for (int read = 0; read < 2; ++read) {
            if (!one.tray) {
                const ProtocolSettings read = Imager::defaultProtocol();
                EXPECT_EQ(read.bandSensitivity(), one.usable ? 21 : 50);
                if (!one.usable)
                    EXPECT_TRUE(read.equals(ProtocolSettings(1))) << "the built-in defaults stand in";
            } else if (one.usable) {
                EXPECT_EQ(traySettings.readDefaultProtocol(PendrelApplication::UVTray).bandSensitivity(), 21);
            } else {
                EXPECT_THROW(traySettings.readDefaultProtocol(PendrelApplication::UVTray), OstrelNative::Exception);
            }
        }
        ASSERT_EQ(told.messages().size(), 1) << told.messages().join("\n").toStdString();
        EXPECT_TRUE(told.messages()[0].contains(QLatin1String(one.told))) << told.messages()[0].toStdString();
        if (one.usable) {
            EXPECT_TRUE(bytesOf(path) == before);
            continue;
        }

        // The next save of that default protocol, as its dialog makes it.
        if (one.tray) {
            EXPECT_FALSE(traySettings.writeDefaultProtocol(PendrelApplication::UVTray, labsDefault(4, 40, 'c')));
        } else {
            NimbraImager imager;
            InstrumentSetupNMDialog dialog(&imager, nullptr, nullptr);
            const DefaultProtocolEditor::Editor previous =
                DefaultProtocolEditor::setEditor([](ProtocolSettings& protocol, int, bool) {
                    protocol.setBandSensitivity(40);
                    return true;
                });
            dialog.on_editButton_clicked();
            DefaultProtocolEditor::setEditor(previous);
            EXPECT_EQ(dialogs.lastText(), QStringLiteral("The default protocol could not be saved."));
        }
        EXPECT_TRUE(bytesOf(path) == torn) << "nothing written over it";
        EXPECT_EQ(filesBeside(path), journal);
        EXPECT_TRUE(bytesOf(backup) == QByteArray(before).replace(200, 1, "#"));
        EXPECT_EQ(told.messages().size(), 1);
    }
}
