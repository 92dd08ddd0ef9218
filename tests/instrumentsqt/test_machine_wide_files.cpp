// The machine-wide data files of a lab's instrument PC: whoever of the lab
// writes one first, under the umask most systems give, the next member may
// replace it, and a set-up that cannot be written is told when it is made.
#include "FileSizeLimit.h"
#include "HelperTest.h"
#include "ScriptedDialogs.h"
#include "SharedFolder.h"
#include "TemporaryHome.h"
#include "wizards/HoodWizardFixtures.h"

#include "calibration/CalibrationFolders.h"
#include "document/StandardsManager.h"
#include "imagers/TolvarImager.h"
#include "settings/DataFolders.h"
#include "views/CropSettings.h"
#include "wizards/HoodInstrumentSetup.h"
#include "wizards/InstrumentSetupDialog.h"

#include "system/Exception.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QWizard>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <grp.h>

namespace {

constexpr uid_t kAlma = SharedFolder::kSavingUser;
constexpr uid_t kBruno = SharedFolder::kOtherUser;
constexpr gid_t kLab = SharedFolder::kLabGroup;

constexpr char kUserVariable[] = "LUMISTO_TEST_LAB_MEMBER";
constexpr char kWriterVariable[] = "LUMISTO_TEST_LAB_WRITER";

QByteArray name(const QString& path)
{
    return QFile::encodeName(path);
}

struct stat statOf(const QString& path)
{
    struct stat info {};
    ::stat(name(path).constData(), &info);
    return info;
}

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The writers of the data root's files, each as the program calls it; the
// path of the file each one writes below the data root.
enum Writer { Calibration, HoodOptions, CropSettings, UserStandard, DataDocument, WriterCount };

QString writtenFile(int writer, const QString& data)
{
    switch (writer) {
    case Calibration:
        return data + "/Ombrion/LAB-HOOD/Focus/focus.cal";
    case HoodOptions:
        return data + "/Ombrion/kqsettings.xml";
    case CropSettings:
        return data + "/CropSettings/Lab.xml";
    case UserStandard:
        return data + "/Standards/Lab ladder" + StandardsManager::standardFileExtension();
    default:
        return data + "/PNV/customapps.xml";
    }
}

void write(int writer, uid_t member)
{
    const QByteArray mark = QByteArray::number(member);
    switch (writer) {
    case Calibration: {
        QString cause;
        const QString folder = hoodFocusFolder(QStringLiteral("LAB-HOOD"));
        ASSERT_FALSE(folder.isEmpty());
        EXPECT_TRUE(saveCalibrationFile(folder + "/focus.cal", "focus of " + mark, &cause)) << cause.toStdString();
        break;
    }
    case HoodOptions: {
        TolvarImager imager(nullptr, true);
        imager.setFilter2(member == kAlma ? 2 : 3);
        QString cause;
        EXPECT_TRUE(imager.writeHardwareOptions(TolvarImager::AllHardwareOptions, &cause)) << cause.toStdString();
        break;
    }
    case CropSettings:
        EXPECT_TRUE(saveCropSettings(QStringLiteral("Lab"), {1, 9, 8, 2}));
        break;
    case UserStandard:
        try {
            StandardsManager().saveStandard(OstrelNative::Standard(L"Lab ladder", 1, 1));
        } catch (const OstrelNative::Exception& e) {
            ADD_FAILURE() << e.message().toStdString();
        }
        break;
    default: {
        QDomDocument document;
        document.appendChild(document.createElement(QStringLiteral("Applications")));
        QString cause;
        ASSERT_TRUE(createCommonAppDataSubdir(QStringLiteral("PNV")));
        EXPECT_TRUE(saveDataXmlFile(document, writtenFile(DataDocument, commonAppDataDir()), &cause))
            << cause.toStdString();
        break;
    }
    }
}

} // namespace

// The helper half: one write as one member of the lab, umask 022.
TEST(MachineWideFilesHelper, WritesAsALabMember)
{
    const QString user = qEnvironmentVariable(kUserVariable);
    if (user.isEmpty())
        GTEST_SKIP() << "runs only as the helper of the MachineWideFiles tests";
    const gid_t groups[] = {kLab};
    ::umask(022);
    const uid_t member = uid_t(user.toUInt());
    ASSERT_TRUE(::setgroups(1, groups) == 0 && ::setgid(member) == 0 && ::setuid(member) == 0
                && ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0) == 0);
    ScriptedDialogs dialogs;
    write(qEnvironmentVariableIntValue(kWriterVariable), member);
    EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.lastText().toStdString();
}

// In a data root of the lab's group (2775), the first member's write makes
// each file 0664 of the lab's group whatever her umask, and the second
// member's write of it succeeds and keeps it so.
TEST(MachineWideFiles, EveryMemberMayReplaceWhatAnotherWroteFirst)
{
    if (!SharedFolder::canActAsOtherUsers())
        GTEST_SKIP() << "acting as other users takes the superuser";
    SharedFolder scene;
    const QString data = scene.base() + "/data";
    ASSERT_TRUE(QDir().mkpath(data));
    ASSERT_EQ(::chown(name(data).constData(), 0, kLab), 0);
    ASSERT_EQ(::chmod(name(data).constData(), 02775), 0);
    // Each member has a home of her own for her settings.
    QHash<uid_t, QString> homes;
    for (const uid_t member : {kAlma, kBruno}) {
        const QString home = scene.base() + "/home-" + QString::number(member);
        ASSERT_TRUE(QDir().mkpath(home + "/run"));
        for (const QString& folder : {home, home + "/run"}) {
            ASSERT_EQ(::chown(name(folder).constData(), member, member), 0);
            ASSERT_EQ(::chmod(name(folder).constData(), 0700), 0);
        }
        homes.insert(member, home);
    }
    const auto writeAs = [&](uid_t member, int writer) {
        const QString home = homes.value(member);
        const HelperRun run = runHelperTest("MachineWideFilesHelper.WritesAsALabMember",
                                            {{kUserVariable, QString::number(member)},
                                             {kWriterVariable, QString::number(writer)},
                                             {"LUMISTO_DATA_DIR", data},
                                             {"HOME", home},
                                             {"XDG_CONFIG_HOME", home + "/config"},
                                             {"XDG_CACHE_HOME", home + "/cache"},
                                             {"XDG_DATA_HOME", home + "/share"},
                                             {"XDG_RUNTIME_DIR", home + "/run"}});
        EXPECT_EQ(run.exitCode, 0) << run.output.constData();
    };
    for (int writer = 0; writer < WriterCount; ++writer) {
        SCOPED_TRACE(writer);
        const QString file = writtenFile(writer, data);
        writeAs(kAlma, writer);
        struct stat first = statOf(file);
        EXPECT_EQ(first.st_mode & 07777, mode_t(0664));
        EXPECT_EQ(first.st_gid, kLab);
        EXPECT_EQ(first.st_uid, kAlma);
        const QByteArray before = bytesOf(file);

        writeAs(kBruno, writer);
        const struct stat second = statOf(file);
        EXPECT_EQ(second.st_mode & 07777, mode_t(0664));
        EXPECT_EQ(second.st_gid, kLab);
        // A colleague's write goes into the file, which stays its maker's;
        // the content shows it was written.
        EXPECT_EQ(second.st_uid, kAlma);
        if (writer == Calibration || writer == HoodOptions)
            EXPECT_NE(bytesOf(file), before);
    }
}

namespace {

// The second filter as the set-up windows show it.
QComboBox* filterChoice(QWidget* window)
{
    return window->findChild<QComboBox*>(QStringLiteral("filter2ComboBox"));
}

// Picks the second filter on the hardware page, as the user does.
void chooseFilter(QWidget* window, int filter)
{
    QComboBox* choice = filterChoice(window);
    ASSERT_NE(choice, nullptr);
    choice->setCurrentIndex(choice->findData(filter));
}

// The hood's Instrument Setup as its opener runs it, the user's work done
// in it; or the calibration wizard with its hardware page, left by its last
// page or by Cancel once that page is behind.
enum class Closing { Ok, Escape, CloseBox, WizardFinished, WizardCancelled };

void runSetUp(SimulatedHoodImager& f, Closing closing, const std::function<void(QWidget&)>& work)
{
    HoodInstrumentSetup setup;
    if (closing == Closing::WizardFinished || closing == Closing::WizardCancelled) {
        f.dialogs.work([&](QDialog& dialog) {
            auto& wizard = dynamic_cast<QWizard&>(dialog);
            wizard.next();
            work(*wizard.currentPage());
            if (closing == Closing::WizardCancelled) {
                wizard.next();
                wizard.button(QWizard::CancelButton)->click();
            } else {
                walkToEnd(wizard);
                wizard.button(QWizard::FinishButton)->click();
            }
            return wizard.result();
        });
        setup.runCalibrationWizard(&f.imager, {0, 1, 7}, nullptr);
        return;
    }
    f.dialogs.work([&](QDialog& dialog) {
        work(dialog);
        if (closing == Closing::Ok)
            dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok)->click();
        else if (closing == Closing::Escape)
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else
            dialog.close();
        EXPECT_FALSE(dialog.isVisible());
        return dialog.result();
    });
    setup.runTolvarSetupDialog(&f.imager, nullptr);
}

// The warnings told (leaving an uncalibrated hood's wizard also asks).
// A colleague's program, its imager made while this one runs, writes the
// hood's options with the second filter slider at 2.
void colleagueWritesFilter2()
{
    TolvarImager colleague(nullptr, true);
    colleague.setFilter2(2);
    ASSERT_TRUE(colleague.writeHardwareOptions(TolvarImager::Filter2Option));
}

QStringList warnings(const ScriptedDialogs& dialogs)
{
    QStringList texts;
    for (const ScriptedDialogs::Message& message : dialogs.messages()) {
        if (message.kind == DialogHandler::MessageKind::Warning)
            texts << message.text;
    }
    return texts;
}

const std::pair<Closing, const char*> kClosings[] = {{Closing::Ok, "OK"},
                                                     {Closing::Escape, "Escape"},
                                                     {Closing::CloseBox, "close box"},
                                                     {Closing::WizardFinished, "wizard finished"},
                                                     {Closing::WizardCancelled, "wizard cancelled"}};

} // namespace

// However the set-up ends, the hardware options changed in it are the hood's
// at the next start; nothing is written at the program's end.
TEST(HoodSetupOptions, EveryWayOfClosingKeepsTheChangeForTheNextStart)
{
    for (const auto& [closing, name] : kClosings) {
        SCOPED_TRACE(name);
        SimulatedHoodImager f;
        runSetUp(f, closing, [](QWidget& window) { chooseFilter(&window, 2); });
        EXPECT_EQ(f.imager.filter2(), 2);
        EXPECT_EQ(warnings(f.dialogs), QStringList());
        const TolvarImager nextStart(nullptr, true);
        EXPECT_EQ(nextStart.filter2(), 2);
    }
}

// A colleague's program sets the hood up while this one runs (its imager
// was made before): the set-up windows show her set-up, and the imager takes
// it; closed without a change they leave her file as she wrote it; a change
// writes the options as shown, hers among them.
TEST(HoodSetupOptions, ShowsAColleaguesSetUpAndAnUnchangedCloseLeavesIt)
{
    for (const auto& [closing, name] : kClosings) {
        SCOPED_TRACE(name);
        SimulatedHoodImager f;
        const QString options = f.home.path("data/Ombrion/kqsettings.xml");
        ASSERT_NO_FATAL_FAILURE(colleagueWritesFilter2());
        const QByteArray hers = bytesOf(options);
        ASSERT_EQ(f.imager.filter2(), 0);

        int shown = -1;
        runSetUp(f, closing, [&](QWidget& window) { shown = filterChoice(&window)->currentData().toInt(); });
        EXPECT_EQ(shown, 2);
        EXPECT_EQ(f.imager.filter2(), 2);
        EXPECT_EQ(bytesOf(options), hers);

        runSetUp(f, closing, [](QWidget& window) {
            window.findChild<QCheckBox*>(QStringLiteral("blueCheckBox"))->click();
        });
        const TolvarImager nextStart(nullptr, true);
        EXPECT_EQ(nextStart.filter2(), 2);
        EXPECT_TRUE(nextStart.useBlueConversion());
    }
}

// Where the file cannot be replaced, a change is told as the window closes,
// however it closes, and holds in the imager; an unchanged close says nothing.
TEST(HoodSetupOptions, AFailedWriteIsToldHoweverTheWindowCloses)
{
    for (const auto& [closing, name] : kClosings) {
        SCOPED_TRACE(name);
        SimulatedHoodImager f;
        ASSERT_TRUE(QDir().mkpath(f.home.path("data/Ombrion/kqsettings.xml")));
        runSetUp(f, closing, [](QWidget&) {});
        EXPECT_EQ(warnings(f.dialogs), QStringList());

        runSetUp(f, closing, [](QWidget& window) { chooseFilter(&window, 3); });
        EXPECT_EQ(f.imager.filter2(), 3);
        const QStringList told = warnings(f.dialogs);
        ASSERT_EQ(told.size(), 1);
        EXPECT_TRUE(told[0].startsWith(
            QStringLiteral("The hardware setup could not be saved; it holds only until the program ends.\n")))
            << told[0].toStdString();
    }
}

namespace {

void pressOk(QDialog& dialog)
{
    dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok)->click();
}

QCheckBox* blueScreen(QWidget* window)
{
    return window->findChild<QCheckBox*>(QStringLiteral("blueCheckBox"));
}

} // namespace

// Two programs have the hood's Instrument Setup open at once (two imagers on
// one options file): each OK carries only what its user changed onto what the
// file holds then, so the colleague's change of another option survives, and
// each imager takes the other's. Where both changed the same option, the
// later OK wins.
TEST(HoodSetupOptions, TwoOpenSetUpsKeepEachOthersChangeAndTheLaterOkWins)
{
    SimulatedHoodImager alma;
    TolvarImager bruno(nullptr, true);
    {
        InstrumentSetupDialog a(&alma.imager, nullptr, nullptr);
        InstrumentSetupDialog b(&bruno, nullptr, nullptr);
        chooseFilter(&b, 3);
        pressOk(b);
        blueScreen(&a)->click();
        pressOk(a);
    }
    {
        const TolvarImager nextStart(nullptr, true);
        EXPECT_EQ(nextStart.filter2(), 3);
        EXPECT_TRUE(nextStart.useBlueConversion());
    }
    EXPECT_EQ(alma.imager.filter2(), 3);

    struct Case
    {
        int almas;
        int brunos;
        bool almaLast;
    };
    for (const Case& both : {Case{2, 4, false}, Case{0, 2, true}}) {
        SCOPED_TRACE(both.almaLast ? "Alma's OK last" : "Bruno's OK last");
        InstrumentSetupDialog a(&alma.imager, nullptr, nullptr);
        InstrumentSetupDialog b(&bruno, nullptr, nullptr);
        chooseFilter(&a, both.almas);
        chooseFilter(&b, both.brunos);
        pressOk(both.almaLast ? b : a);
        pressOk(both.almaLast ? a : b);
        const TolvarImager nextStart(nullptr, true);
        EXPECT_EQ(nextStart.filter2(), both.almaLast ? both.almas : both.brunos);
        EXPECT_TRUE(nextStart.useBlueConversion());
    }
    EXPECT_EQ(warnings(alma.dialogs), QStringList());
}

// A change that cannot be written is told, however the set-up closes, and
// stays in effect for the session: the imager keeps it and the next opening
// shows it (the options the user did not change follow the file, a
// colleague's change among them). Each later close tries it again, with
// nothing new changed: while the file still cannot be written it is told
// again; once it can, that close writes it onto the colleague's file, and a
// new start reads it.
TEST(HoodSetupOptions, AChangeThatCannotBeWrittenIsWrittenByTheNextCloseThatCan)
{
    for (const auto& [closing, name] : kClosings) {
        SCOPED_TRACE(name);
        SimulatedHoodImager f;
        const QString options = f.home.path("data/Ombrion/kqsettings.xml");
        ASSERT_NO_FATAL_FAILURE(colleagueWritesFilter2());
        const QByteArray before = bytesOf(options);

        std::optional<FileSizeLimit> full;
        runSetUp(f, closing, [&](QWidget& window) {
            full.emplace(0);
            blueScreen(&window)->click();
        });
        bool blueShown = false;
        runSetUp(f, closing, [&](QWidget& window) { blueShown = blueScreen(&window)->isChecked(); });
        full.reset();
        EXPECT_TRUE(blueShown);
        const QStringList told = warnings(f.dialogs);
        ASSERT_EQ(told.size(), 2);
        for (const QString& text : told) {
            EXPECT_TRUE(text.startsWith(QStringLiteral(
                "The hardware setup could not be saved; it holds only until the program ends.\n")))
                << text.toStdString();
        }
        EXPECT_EQ(bytesOf(options), before);
        EXPECT_TRUE(f.imager.useBlueConversion());
        EXPECT_NE(f.imager.unsavedHardwareOptions(), 0u);

        {
            TolvarImager colleague(nullptr, true);
            colleague.rereadHardwareOptions();
            colleague.setFilter2(3);
            ASSERT_TRUE(colleague.writeHardwareOptions(TolvarImager::Filter2Option));
        }
        int filterShown = -1;
        runSetUp(f, closing, [&](QWidget& window) {
            blueShown = blueScreen(&window)->isChecked();
            filterShown = filterChoice(&window)->currentData().toInt();
        });
        EXPECT_TRUE(blueShown);
        EXPECT_EQ(filterShown, 3);
        EXPECT_EQ(f.imager.unsavedHardwareOptions(), 0u);
        EXPECT_EQ(warnings(f.dialogs).size(), 2);
        const TolvarImager nextStart(nullptr, true);
        EXPECT_TRUE(nextStart.useBlueConversion());
        EXPECT_EQ(nextStart.filter2(), 3);
    }
}
