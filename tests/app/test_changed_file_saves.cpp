// Save never replaces a file whose bytes changed on disk since the document or
// the protocol read or last wrote it (a colleague saved it meanwhile, before
// the save or while it was written): it asks, and each answer does what it
// says. Nothing else that happens to the file asks.
#include "FakeApplicationWindow.h"
#include "ProtocolRunFixtures.h"
#include "SaveFaults.h"
#include "TestMounts.h"

#include "FileIO.h"
#include "FileManager.h"
#include "ProtocolIO.h"
#include "ScanDataItemIO.h"
#include "document/ScanDataItem.h"
#include "document/ScanImage.h"
#include "imagers/ImagerManager.h"
#include "protocols/ProtocolSettings.h"
#include "protocols/ui/ProtocolWindow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// One member's program: its own open documents and file commands.
struct Program
{
    Program() : io(&main, &manager) {}
    LumistoTest::FakeApplicationWindow main;
    FileManager manager;
    FileIO io;
};

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString descriptionIn(const QString& path)
{
    const std::unique_ptr<ScanDataItem> read(readScanFile(path));
    return read->description();
}

TEST(ChangedFileSaves, SecondDocumentOfOneFileAsksAndEachAnswerDoesWhatItSays)
{
    const struct {
        QMessageBox::StandardButton answer;
        bool saved;
        QString inFile;     // the description the shared file holds afterwards
        QString inOther;    // and the one of the file chosen under another name, if any
    } cases[] = {
        {QMessageBox::Yes, true, QStringLiteral("lab2"), QString()},
        {QMessageBox::No, true, QStringLiteral("lab1"), QStringLiteral("lab2")},
        {QMessageBox::Cancel, false, QStringLiteral("lab1"), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.answer));
        TemporaryHome home;
        ScriptedDialogs dialogs;
        const QString path = home.path("home/gel.scn");
        // No proposes the first numbered name that is free.
        const QString taken = home.path("home/gel (2).scn");
        const QString other = home.path("home/gel (3).scn");
        {
            auto made = std::make_unique<ScanDataItem>(QStringLiteral("gel"));
            made->addChannel(ScanImage::newScanImage(16, 8, 16383, true));
            writeScanFileAs(made.get(), home.path("home"), false);
        }
        ASSERT_TRUE(QFile::copy(path, taken));

        // Both open the scan; the first labels it and saves (twice: a
        // file it wrote itself is no change it has not seen).
        Program lab1;
        Program lab2;
        ASSERT_TRUE(lab1.io.openFile(path));
        ASSERT_TRUE(lab2.io.openFile(path));
        ScanDataItem* first = lab1.manager.findDocument(path);
        ScanDataItem* second = lab2.manager.findDocument(path);
        ASSERT_TRUE(first && second);
        first->setDescription(QStringLiteral("lab1"));
        ASSERT_TRUE(lab1.io.saveDocument(first));
        ASSERT_TRUE(lab1.io.saveDocument(first));
        ASSERT_TRUE(dialogs.messages().isEmpty()) << dialogs.lastText().toStdString();
        const QByteArray lab1Saved = bytesOf(path);

        // The second's Save asks before anything is written.
        second->setDescription(QStringLiteral("lab2"));
        dialogs.answer(c.answer);
        dialogs.acceptProposal();
        EXPECT_EQ(lab2.io.saveDocument(second), c.saved);
        ASSERT_EQ(dialogs.messages().size(), 1);
        EXPECT_EQ(dialogs.messages()[0].kind, DialogHandler::MessageKind::Question);
        EXPECT_TRUE(dialogs.messages()[0].text.startsWith(QDir::toNativeSeparators(path)
                                                          + QStringLiteral(" was changed on disk")))
            << dialogs.lastText().toStdString();
        EXPECT_EQ(dialogs.messages()[0].defaultButton, QMessageBox::Cancel);
        EXPECT_EQ(descriptionIn(path), c.inFile);
        if (c.answer != QMessageBox::Yes)
            EXPECT_EQ(bytesOf(path), lab1Saved);
        // Only No shows the Save As dialog, which proposes a name of its own.
        EXPECT_EQ(dialogs.fileDialogCount(), c.answer == QMessageBox::No ? 1 : 0);
        if (c.answer == QMessageBox::No) {
            EXPECT_EQ(dialogs.fileProposals().value(0), other);
        }
        EXPECT_EQ(QFileInfo::exists(other), !c.inOther.isEmpty());
        if (!c.inOther.isEmpty())
            EXPECT_EQ(descriptionIn(other), c.inOther);

        if (c.answer == QMessageBox::Yes) {
            // The one who replaced it saves again without a question; the
            // first member is asked now.
            dialogs.clear();
            EXPECT_TRUE(lab2.io.saveDocument(second));
            EXPECT_TRUE(dialogs.messages().isEmpty());
            dialogs.answer(QMessageBox::Cancel);
            EXPECT_FALSE(lab1.io.saveDocument(first));
            EXPECT_EQ(dialogs.messages().size(), 1);
            EXPECT_EQ(descriptionIn(path), QStringLiteral("lab2"));
        }
        lab1.io.releaseDocumentPath(first);
        lab2.io.releaseDocumentPath(second);
    }
}

TEST(ChangedFileSaves, ProtocolSavedByAnotherProgramIsAskedAbout)
{
    NimbraOffered offered;
    ShownMainWindow shown;
    FKSettings().setDefaultImager(1);
    shown.window.createImagerManager();
    ProtocolWindow* window = newProtocol(shown);
    ASSERT_NE(window, nullptr);
    const QString path = QDir(shown.dir.path()).filePath(QStringLiteral("Monday"));
    shown.dialogs.choose(path);
    ASSERT_TRUE(shown.window.fileIO()->saveProtocol(window));
    const QString written = path + QStringLiteral(".ptl");
    ASSERT_EQ(window->filePath(), written);

    // A colleague's program replaces the file with her own protocol.
    ProtocolSettings hers = *window->protocolSettings();
    hers.setReportTitle(QStringLiteral("hers"));
    saveProtocolFile(&hers, written);
    const QByteArray herFile = bytesOf(written);

    window->protocolSettings()->setReportTitle(QStringLiteral("mine"));
    shown.dialogs.clear();
    shown.dialogs.answer(QMessageBox::Cancel);
    EXPECT_FALSE(shown.window.fileIO()->saveProtocol(window));
    ASSERT_EQ(shown.dialogs.messages().size(), 1);
    EXPECT_TRUE(shown.dialogs.lastText().contains(QStringLiteral("was changed on disk")));
    EXPECT_EQ(bytesOf(written), herFile);
    EXPECT_TRUE(window->isModified());

    // Yes replaces it; the next save asks nothing.
    shown.dialogs.answer(QMessageBox::Yes);
    EXPECT_TRUE(shown.window.fileIO()->saveProtocol(window));
    EXPECT_EQ(loadProtocolFile(written).reportTitle(), QStringLiteral("mine"));
    shown.dialogs.clear();
    window->protocolSettings()->setReportTitle(QStringLiteral("mine again"));
    EXPECT_TRUE(shown.window.fileIO()->saveProtocol(window));
    EXPECT_TRUE(shown.dialogs.messages().isEmpty());

    // A mode given by hand changes no byte: no question.
    ASSERT_EQ(::chmod(QFile::encodeName(written).constData(), 0660), 0);
    window->protocolSettings()->setReportTitle(QStringLiteral("mine once more"));
    EXPECT_TRUE(shown.window.fileIO()->saveProtocol(window));
    EXPECT_TRUE(shown.dialogs.messages().isEmpty()) << shown.dialogs.lastText().toStdString();

    // No proposes a name that is not the file's own.
    saveProtocolFile(&hers, written);
    const QByteArray herSecondFile = bytesOf(written);
    window->protocolSettings()->setReportTitle(QStringLiteral("elsewhere"));
    shown.dialogs.answer(QMessageBox::No);
    shown.dialogs.acceptProposal();
    EXPECT_TRUE(shown.window.fileIO()->saveProtocol(window));
    const QString numbered = QDir(shown.dir.path()).filePath(QStringLiteral("Monday (2).ptl"));
    EXPECT_EQ(shown.dialogs.fileProposals().value(1), numbered);
    EXPECT_EQ(loadProtocolFile(numbered).reportTitle(), QStringLiteral("elsewhere"));
    EXPECT_EQ(bytesOf(written), herSecondFile);
    window->setSaved();
    shown.window.releaseImagerManager();
}

// A scan file made by another program, and one member's program that opened it.
struct OpenScan
{
    explicit OpenScan(const QString& folder, const QString& name = QStringLiteral("gel"))
        : path(QDir(folder).filePath(name + QStringLiteral(".scn")))
    {
        auto made = std::make_unique<ScanDataItem>(name);
        made->addChannel(ScanImage::newScanImage(16, 8, 16383, true));
        writeScanFileAs(made.get(), folder, false);
        if (lab.io.openFile(path))
            document = lab.manager.findDocument(path);
    }
    ~OpenScan()
    {
        if (document)
            lab.io.releaseDocumentPath(document);
    }
    // The member changes the document and saves it.
    bool labelAndSave(const QString& label)
    {
        document->setDescription(label);
        return lab.io.saveDocument(document);
    }

    QString path;
    Program lab;
    ScanDataItem* document = nullptr;
};

struct stat statOf(const QString& path)
{
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info;
}

// Puts the file's times back as they were, as `touch -d` would.
void putTimesBack(const QString& path, const struct stat& before)
{
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
}

// Save asks only where the bytes on disk are not those the program last read
// or wrote there: whatever else happens to the file, no question.
TEST(ChangedFileSaves, SaveAsksOnlyWhenTheBytesOnDiskChanged)
{
    const struct {
        const char* scene;
        std::function<void(OpenScan&)> change;
        bool asks;
    } cases[] = {
        {"mode changed", [](OpenScan& scan) { ::chmod(QFile::encodeName(scan.path).constData(), 0660); }, false},
        {"access list given",
         [](OpenScan& scan) {
             EXPECT_EQ(QProcess::execute(QStringLiteral("setfacl"),
                                         {QStringLiteral("-m"), QStringLiteral("u:65534:r--"), scan.path}),
                       0);
         },
         false},
        {"group changed", [](OpenScan& scan) { ::chown(QFile::encodeName(scan.path).constData(), -1, 65534); }, false},
        {"hard link made",
         [](OpenScan& scan) {
             ::link(QFile::encodeName(scan.path).constData(), QFile::encodeName(scan.path + ".link").constData());
         },
         false},
        {"inode renumbered, same bytes and times",
         [](OpenScan& scan) {
             const struct stat before = statOf(scan.path);
             const QString copy = scan.path + QStringLiteral(".copy");
             ASSERT_TRUE(QFile::copy(scan.path, copy));
             putTimesBack(copy, before);
             ASSERT_EQ(::rename(QFile::encodeName(copy).constData(), QFile::encodeName(scan.path).constData()), 0);
             ASSERT_NE(statOf(scan.path).st_ino, before.st_ino);
         },
         false},
        {"folder sync of our own save failed",
         [](OpenScan& scan) {
             ScriptedDialogs told;
             const SaveFaults faults(EIO, 0);
             EXPECT_FALSE(scan.labelAndSave(QStringLiteral("not settled")));
             EXPECT_EQ(told.messages().size(), 1);
         },
         false},
        {"bytes changed in place, times put back",
         [](OpenScan& scan) {
             const struct stat before = statOf(scan.path);
             QFile file(scan.path);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             ASSERT_TRUE(file.seek(file.size() - 1));
             const char last = file.peek(1).at(0);
             ASSERT_EQ(file.write(QByteArray(1, char(last ^ 1))), 1);
             file.close();
             putTimesBack(scan.path, before);
             ASSERT_EQ(statOf(scan.path).st_size, before.st_size);
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scene);
        TemporaryHome home;
        OpenScan scan(home.path("home"));
        ASSERT_NE(scan.document, nullptr);
        c.change(scan);
        const QByteArray onDisk = bytesOf(scan.path);

        ScriptedDialogs dialogs;
        dialogs.answer(QMessageBox::Cancel);
        EXPECT_EQ(scan.labelAndSave(QStringLiteral("mine")), !c.asks);
        EXPECT_EQ(dialogs.messages().size(), c.asks ? 1 : 0) << dialogs.lastText().toStdString();
        if (c.asks) {
            EXPECT_TRUE(dialogs.lastText().contains(QStringLiteral("was changed on disk")));
            EXPECT_EQ(bytesOf(scan.path), onDisk);
        } else {
            EXPECT_EQ(descriptionIn(scan.path), QStringLiteral("mine"));
            // The file as saved is known: the next save asks nothing either.
            EXPECT_TRUE(scan.labelAndSave(QStringLiteral("mine again")));
            EXPECT_TRUE(dialogs.messages().isEmpty());
        }
    }
}

// A share mounted again has another device number (and may number its files
// afresh); the file on it holds the same bytes, and Save asks nothing.
TEST(ChangedFileSaves, ShareMountedAgainIsNoChange)
{
    TemporaryHome home;
    BindMount share({});
    if (!share.isMounted())
        GTEST_SKIP() << share.whyNotMounted().toStdString();
    OpenScan scan(share.path());
    ASSERT_NE(scan.document, nullptr);
    const struct stat before = statOf(scan.path);
    // The old mount stays in use meanwhile, as with a program still reading
    // from it: the new one cannot take its number.
    const int heldOpen = ::open(QFile::encodeName(share.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_TRUE(share.mountAgain()) << share.whyNotMounted().toStdString();
    ::close(heldOpen);
    ASSERT_NE(statOf(scan.path).st_dev, before.st_dev);

    ScriptedDialogs dialogs;
    dialogs.answer(QMessageBox::Cancel);
    EXPECT_TRUE(scan.labelAndSave(QStringLiteral("after the share came back")));
    EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.lastText().toStdString();
    EXPECT_EQ(descriptionIn(share.source(QStringLiteral("gel.scn"))), QStringLiteral("after the share came back"));
}

// A colleague's program saves the scan at path with her description: her
// own file, written beside it and renamed over it.
void herSave(const QString& path, const QString& description)
{
    QTemporaryDir beside(QFileInfo(path).absolutePath() + QStringLiteral("/her-XXXXXX"));
    auto made = std::make_unique<ScanDataItem>(QFileInfo(path).completeBaseName());
    made->addChannel(ScanImage::newScanImage(16, 8, 16383, true));
    made->setDescription(description);
    writeScanFileAs(made.get(), beside.path(), false);
    ASSERT_EQ(::rename(QFile::encodeName(made->filePath()).constData(), QFile::encodeName(path).constData()), 0);
}

// A colleague's save that lands while the question is on screen is asked
// about in turn: Yes replaces only the version the question showed, whatever
// the size of the one that came after it, and each answer to the second
// question does what it says.
TEST(ChangedFileSaves, SaveLandingWhileTheQuestionIsShownIsAskedAbout)
{
    const struct {
        const char* second;                      // her description the second time
        QMessageBox::StandardButton secondAnswer; // to the question about it
        const char* inFile;                      // what the file holds afterwards
    } cases[] = {
        {"hers 2", QMessageBox::Yes, "mine"},
        {"hers 2", QMessageBox::Cancel, "hers 2"},
        {"hers, saved again at greater length", QMessageBox::Yes, "mine"},
        {"hers, saved again at greater length", QMessageBox::Cancel, "hers, saved again at greater length"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.second << ", answer " << int(c.secondAnswer));
        TemporaryHome home;
        OpenScan scan(home.path("home"));
        ASSERT_NE(scan.document, nullptr);
        herSave(scan.path, QStringLiteral("hers 1"));

        ScriptedDialogs dialogs;
        QByteArray herSecond;
        dialogs.whileNextMessageOpen([&] {
            herSave(scan.path, QString::fromLatin1(c.second));
            herSecond = bytesOf(scan.path);
        });
        dialogs.answer(QMessageBox::Yes);
        dialogs.answer(c.secondAnswer);
        EXPECT_EQ(scan.labelAndSave(QStringLiteral("mine")), c.secondAnswer == QMessageBox::Yes);
        ASSERT_EQ(dialogs.messages().size(), 2) << dialogs.lastText().toStdString();
        for (const auto& message : dialogs.messages())
            EXPECT_TRUE(message.text.contains(QStringLiteral("was changed on disk"))) << message.text.toStdString();
        EXPECT_EQ(descriptionIn(scan.path), QString::fromLatin1(c.inFile));
        if (c.secondAnswer != QMessageBox::Yes) {
            EXPECT_EQ(bytesOf(scan.path), herSecond);
        }
    }
}

// Takes the superuser's power to read any file from this thread while it
// lives, so that a file's mode binds it as it binds the lab's members.
class ModesBindThisThread
{
public:
    ModesBindThisThread()
    {
        mOwn = ::syscall(SYS_capget, &mHeader, mSaved) == 0;
        if (!mOwn)
            return;
        __user_cap_data_struct narrowed[2];
        std::memcpy(narrowed, mSaved, sizeof narrowed);
        narrowed[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        mOwn = ::syscall(SYS_capset, &mHeader, narrowed) == 0;
    }
    ~ModesBindThisThread()
    {
        if (mOwn)
            ::syscall(SYS_capset, &mHeader, mSaved);
    }
    ModesBindThisThread(const ModesBindThisThread&) = delete;
    ModesBindThisThread& operator=(const ModesBindThisThread&) = delete;

private:
    __user_cap_header_struct mHeader{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct mSaved[2]{};
    bool mOwn = false;
};

// A file its user may write but not read (mode 0200 after a chmod) cannot be
// told unchanged by its bytes: Save asks once, Yes saves it, and the file as
// saved is known from then on, unread: no question comes back.
TEST(ChangedFileSaves, AFileThatMayBeWrittenButNotReadAsksOnceAndYesSaves)
{
    TemporaryHome home;
    OpenScan scan(home.path("home"));
    ASSERT_NE(scan.document, nullptr);
    const QByteArray name = QFile::encodeName(scan.path);
    ASSERT_EQ(::chmod(name.constData(), 0200), 0);
    {
        const ModesBindThisThread modesBind;
        const int reading = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
        if (reading >= 0) {
            ::close(reading);
            GTEST_SKIP() << "this user reads the file whatever its mode";
        }
        ScriptedDialogs dialogs;
        dialogs.answer(QMessageBox::Yes);
        EXPECT_TRUE(scan.labelAndSave(QStringLiteral("mine")));
        ASSERT_EQ(dialogs.messages().size(), 1);
        EXPECT_TRUE(dialogs.lastText().contains(QStringLiteral("was changed on disk")));
        dialogs.clear();
        EXPECT_TRUE(scan.labelAndSave(QStringLiteral("mine again")));
        EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.lastText().toStdString();
    }
    ASSERT_EQ(::chmod(name.constData(), 0600), 0);
    EXPECT_EQ(descriptionIn(scan.path), QStringLiteral("mine again"));
}

// Runs an action once, between the save's last write to its new file and
// the rename that puts it in place.
class DuringTheWrite
{
public:
    explicit DuringTheWrite(std::function<void()> action)
    {
        sAction = std::move(action);
        setSaveFaultForTests(&DuringTheWrite::answer);
    }
    ~DuringTheWrite()
    {
        setSaveFaultForTests(nullptr);
        sAction = nullptr;
    }
    DuringTheWrite(const DuringTheWrite&) = delete;
    DuringTheWrite& operator=(const DuringTheWrite&) = delete;

private:
    // The new file's sync comes after every byte and before the rename.
    static int answer(SaveCall call)
    {
        if (call == SaveCall::FileWrite && sAction) {
            const std::function<void()> action = std::move(sAction);
            sAction = nullptr;
            action();
        }
        return 0;
    }
    static inline std::function<void()> sAction;
};

// A colleague's save that lands while this one is written is asked about
// before anything replaces it, and each answer does what it says; a change
// of mode meanwhile asks nothing.
TEST(ChangedFileSaves, SaveLandingDuringTheWriteIsAskedAbout)
{
    enum Meanwhile { HerSave, ModeChange };
    const struct {
        Meanwhile meanwhile;
        QMessageBox::StandardButton answer;
        bool saved;
        const char* inFile;  // the description the shared file holds afterwards
        const char* inOther; // and the one of the numbered file, where one was saved
    } cases[] = {
        {HerSave, QMessageBox::Cancel, false, "hers", nullptr},
        {HerSave, QMessageBox::Yes, true, "mine", nullptr},
        {HerSave, QMessageBox::No, true, "hers", "mine"},
        {ModeChange, QMessageBox::Cancel, true, "mine", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "meanwhile " << int(c.meanwhile) << ", answer " << int(c.answer));
        TemporaryHome home;
        OpenScan scan(home.path("home"));
        ASSERT_NE(scan.document, nullptr);
        // Her program writes its own file beside the name and renames it over.
        const QString hers = home.path("hers.scn");
        {
            auto made = std::make_unique<ScanDataItem>(QStringLiteral("hers"));
            made->addChannel(ScanImage::newScanImage(16, 8, 16383, true));
            made->setDescription(QStringLiteral("hers"));
            writeScanFileAs(made.get(), home.root(), false);
        }
        const QByteArray herBytes = bytesOf(hers);

        ScriptedDialogs dialogs;
        dialogs.answer(c.answer);
        dialogs.acceptProposal();
        {
            const DuringTheWrite meanwhile([&] {
                const QByteArray name = QFile::encodeName(scan.path);
                if (c.meanwhile == HerSave)
                    ::rename(QFile::encodeName(hers).constData(), name.constData());
                else
                    ::chmod(name.constData(), 0660);
            });
            EXPECT_EQ(scan.labelAndSave(QStringLiteral("mine")), c.saved);
        }
        EXPECT_EQ(descriptionIn(scan.path), QString::fromLatin1(c.inFile));
        const QString other = home.path("home/gel (2).scn");
        EXPECT_EQ(QFileInfo::exists(other), c.inOther != nullptr);
        if (c.inOther) {
            EXPECT_EQ(descriptionIn(other), QString::fromLatin1(c.inOther));
        }
        if (c.meanwhile == ModeChange) {
            EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.lastText().toStdString();
            continue;
        }
        ASSERT_EQ(dialogs.messages().size(), 1);
        EXPECT_TRUE(dialogs.lastText().contains(QStringLiteral("was changed on disk"))) << dialogs.lastText().toStdString();
        if (c.answer != QMessageBox::Yes) {
            EXPECT_EQ(bytesOf(scan.path), herBytes);
        }
    }
}

} // namespace
