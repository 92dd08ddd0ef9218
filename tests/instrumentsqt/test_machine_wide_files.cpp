// The machine-wide data files of a lab's instrument PC: whoever of the lab
// writes one first, under the umask most systems give, the next member may
// replace it, and a set-up that cannot be written is told when it is made.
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
#include "wizards/InstrumentSetupDialog.h"

#include "system/Exception.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>

#include <gtest/gtest.h>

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
        EXPECT_TRUE(imager.writeHardwareOptions(&cause)) << cause.toStdString();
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
        EXPECT_EQ(second.st_uid, kBruno) << "the second member's write did not replace the file";
        if (writer == Calibration || writer == HoodOptions)
            EXPECT_NE(bytesOf(file), before);
    }
}

// Hardware Setup's OK writes the options at once; a file that cannot be
// written is told then. Nothing is written at the end, where it could replace
// a colleague's newer set-up.
TEST(HoodSetupOptions, OkWritesTheOptionsAndAFailureIsTold)
{
    SimulatedHoodImager f;
    const QString options = f.home.path("data/Ombrion/kqsettings.xml");
    {
        InstrumentSetupDialog dialog(&f.imager, nullptr);
        f.imager.setFilter2(3);
        dialog.accept();
    }
    EXPECT_TRUE(f.dialogs.messages().isEmpty()) << f.dialogs.lastText().toStdString();
    EXPECT_TRUE(bytesOf(options).contains("<Filter_2>3</Filter_2>"));

    // A colleague's program, open since before, sets another filter; this
    // one's set-up ends with the program and leaves hers alone.
    {
        TolvarImager mine(nullptr, true);
        TolvarImager colleague(nullptr, true);
        EXPECT_EQ(colleague.filter2(), 3);
        colleague.setFilter2(2);
        ASSERT_TRUE(colleague.writeHardwareOptions());
        mine.setFilter2(4);
    }
    EXPECT_TRUE(bytesOf(options).contains("<Filter_2>2</Filter_2>"));

    // Where the file cannot be replaced, OK says so.
    ASSERT_TRUE(QFile::remove(options));
    ASSERT_TRUE(QDir().mkpath(options));
    {
        InstrumentSetupDialog dialog(&f.imager, nullptr);
        dialog.accept();
    }
    ASSERT_EQ(f.dialogs.messages().size(), 1);
    EXPECT_EQ(f.dialogs.messages()[0].kind, DialogHandler::MessageKind::Warning);
    EXPECT_TRUE(f.dialogs.lastText().startsWith(QStringLiteral("The hardware setup could not be saved")))
        << f.dialogs.lastText().toStdString();
}
