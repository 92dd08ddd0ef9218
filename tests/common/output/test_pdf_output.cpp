// PDF output is whole or absent: the report's PDF and the printed page's PDF
// are written beside their target and replace it only when the file on disk
// ends with its trailer. On a full disk (a file-size limit here) the old file
// stays byte for byte, nothing is left beside it, and the user is told.
#include "output/ExportTable.h"
#include "output/ImageNormalPrintView.h"
#include "output/PdfSaveFile.h"
#include "output/ReportMaker.h"
#include "settings/FKSettings.h"
#include "saving/GuardedSaveFile.h"
#include "settings/ReportSettings.h"

#include "../document/DocumentFixtures.h"
#include "FakeApplicationWindow.h"
#include "FatMount.h"
#include "FileSizeLimitChild.h"
#include "HelperTest.h"
#include "OutsideReaders.h"
#include "SaveFaults.h"
#include "ScriptedDialogs.h"
#include "SharedFolder.h"
#include "TestMounts.h"
#include "TemporaryHome.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QPrinter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kTargetFolderVariable[] = "LUMISTO_TEST_PDF_FOLDER";
// Far below either PDF, far above the old files.
constexpr qint64 kLimit = 8192;

QByteArray bytesOf(const QString& file)
{
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

void writeBytes(const QString& file, const QByteArray& bytes)
{
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
}

// A main window whose printer writes PDF, as on a machine without printers,
// with one active document.
class PdfWindow : public LumistoTest::FakeApplicationWindow
{
public:
    PdfWindow()
    {
        mPrinter.setOutputFormat(QPrinter::PdfFormat);
        mPrinter.setPageMargins(QMarginsF(0.25, 0.25, 0.25, 0.25), QPageLayout::Inch);
    }
    QPrinter* printer() override { return &mPrinter; }
    QPrinter* setPrinter(QPrinter*) override { return &mPrinter; }

private:
    QPrinter mPrinter{QPrinter::HighResolution};
};

struct PdfWriters
{
    TemporaryHome home;
    ScriptedDialogs dialogs;
    PdfWindow window;
    std::unique_ptr<ScanDataItem> document;

    PdfWriters()
    {
        FKSettings().initDefaults();
        ReportSettings settings;
        // The gel image needs a real document window.
        settings.showGelImage = false;
        FKSettings store;
        settings.save(store);
        LumistoTest::SyntheticGelOptions options;
        options.width = 300;
        options.height = 200;
        options.laneCount = 3;
        document = LumistoTest::documentOnGel(options, 76.2f, 50.8f);
        document->setName(QStringLiteral("Gel"));
        window.activate(document.get());
    }
    ~PdfWriters()
    {
        window.activate(nullptr);
        document.reset();
    }

    // The report's PDF; its error text, empty when it was saved.
    QString writeReport(const QString& file)
    {
        ReportMaker report(document.get(), nullptr, nullptr, nullptr);
        QString error;
        return report.printPdf(file, nullptr, 0.5, &error) ? QString() : error;
    }
    PrintView::PrintResult writePage(const QString& file)
    {
        ImageNormalPrintView view(&window, 0, 2);
        return view.printPdfFile(file, nullptr);
    }
    // The preview's way: the print job lays the page out anew on a view of its own.
    PrintView::PrintResult writePreviewPage(const QString& file)
    {
        ImageNormalPrintView preview(&window, 1, 2);
        return preview.printPdfFile(file, nullptr, [this] {
            ImageNormalPrintView page(&window, 0, 2);
            return page.print();
        });
    }
};

} // namespace

TEST(PdfSaveFile, OnlyAFileEndingInItsTrailerIsWhole)
{
    PdfWriters f;
    QTemporaryDir dir;
    const QString whole = dir.filePath(QStringLiteral("whole.pdf"));
    ASSERT_EQ(f.writeReport(whole), QString());
    const QByteArray pdf = bytesOf(whole);
    ASSERT_GT(pdf.size(), 8192);
    ASSERT_TRUE(PdfSaveFile::isCompletePdf(whole));
    const int startxref = pdf.lastIndexOf("startxref");
    ASSERT_GT(startxref, 0);

    struct Case
    {
        const char* what;
        QByteArray bytes;
    };
    QByteArray wrongOffset = pdf.left(startxref) + "startxref\n12\n%%EOF\n";
    const Case cases[] = {
        {"empty", QByteArray()},
        {"cut in the middle", pdf.left(pdf.size() / 2)},
        {"cut at a block of 8192 bytes", pdf.left(8192)},
        {"cut inside the last line", pdf.left(pdf.size() - 3)},
        {"offset not on the table", wrongOffset},
        {"not a PDF", QByteArray(2000, 'x') + "startxref\n5\n%%EOF\n"},
    };
    for (const Case& c : cases) {
        const QString file = dir.filePath(QStringLiteral("case.pdf"));
        writeBytes(file, c.bytes);
        EXPECT_FALSE(PdfSaveFile::isCompletePdf(file)) << c.what;
    }
}

namespace {

mode_t modeOf(const QString& file)
{
    struct stat st;
    return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
}

uid_t ownerOfFile(const QString& file)
{
    struct stat st;
    return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? st.st_uid : uid_t(-1);
}

void setMode(const QString& file, mode_t mode)
{
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), mode), 0) << file.toStdString();
}

} // namespace

// A PDF replaces a file the way every other save does.
TEST(PdfSaveFile, ReplacesAFileLikeEveryOtherSave)
{
    PdfWriters f;
    const QByteArray old("%PDF-1.4 old\n");
    const mode_t mask = ::umask(0);
    ::umask(mask);

    struct Case
    {
        const char* what;
        const char* saved;    // the name the PDF is saved to
        std::function<void(const QDir&)> prepare;
        const char* written;  // where the new PDF lands; null when the save is refused
        mode_t mode;          // the mode of that file, or of the refused one
        QString refusal;      // the cause the user is told; %1 is the saved path
        QStringList after;    // the folder afterwards
        bool bindsUsersOnly;  // permissions do not bind the superuser
        int umaskDuring = -1; // the umask of the save, when not the process's
    };
    const Case cases[] = {
        {"a private file keeps its mode", "private.pdf",
         [&](const QDir& d) {
             writeBytes(d.filePath("private.pdf"), old);
             setMode(d.filePath("private.pdf"), 0600);
         },
         "private.pdf", 0600, {}, {"private.pdf"}, false},
        {"a new file gets the user's umask", "new.pdf", [](const QDir&) {}, "new.pdf", mode_t(0666 & ~mask), {},
         {"new.pdf"}, false},
        {"a link is written through to its target", "link.pdf",
         [&](const QDir& d) {
             ASSERT_TRUE(d.mkdir("real"));
             writeBytes(d.filePath("real/linked.pdf"), old);
             setMode(d.filePath("real/linked.pdf"), 0640);
             ASSERT_TRUE(QFile::link("real/linked.pdf", d.filePath("link.pdf")));
         },
         "real/linked.pdf", 0640, {}, {"link.pdf", "real"}, false},
        {"a read-only file is refused", "readonly.pdf",
         [&](const QDir& d) {
             writeBytes(d.filePath("readonly.pdf"), old);
             setMode(d.filePath("readonly.pdf"), 0444);
         },
         nullptr, 0444, QStringLiteral("Existing file %1 is not writable"), {"readonly.pdf"}, true},
        {"a folder that takes no file is refused", "locked/locked.pdf",
         [&](const QDir& d) {
             ASSERT_TRUE(d.mkdir("locked"));
             writeBytes(d.filePath("locked/locked.pdf"), old);
             setMode(d.filePath("locked/locked.pdf"), 0644);
             setMode(d.filePath("locked"), 0555);
         },
         nullptr, 0644, QStringLiteral("Permission denied"), {"locked"}, true},
        // The printer opens the new file again by name: it must be writable
        // whatever the umask takes away. (The superuser's open passes anyway;
        // SharedFolders.SavesOfAUserGoOnlyWhereTheUserMeant runs these as a user.)
        {"an old file keeps its mode under a umask without the owner's write", "kept.pdf",
         [&](const QDir& d) {
             writeBytes(d.filePath("kept.pdf"), old);
             setMode(d.filePath("kept.pdf"), 0644);
         },
         "kept.pdf", 0644, {}, {"kept.pdf"}, false, 0277},
        {"a new file under that umask gets the umask's mode", "fresh.pdf", [](const QDir&) {}, "fresh.pdf", 0400, {},
         {"fresh.pdf"}, false, 0277},
    };
    for (const Case& c : cases) {
        if (c.bindsUsersOnly && ::geteuid() == 0) {
            std::printf("skipped as the superuser: %s\n", c.what);
            continue;
        }
        QTemporaryDir dir;
        const QDir folder(dir.path());
        c.prepare(folder);
        const QString saved = folder.filePath(c.saved);
        if (c.umaskDuring >= 0)
            ::umask(mode_t(c.umaskDuring));
        const QString error = f.writeReport(saved);
        ::umask(mask);
        if (c.written) {
            EXPECT_EQ(error, QString()) << c.what;
            EXPECT_TRUE(PdfSaveFile::isCompletePdf(folder.filePath(c.written))) << c.what;
            EXPECT_EQ(modeOf(folder.filePath(c.written)), c.mode) << c.what;
        } else {
            EXPECT_EQ(error, QStringLiteral("Unable to save '%1'.\n").arg(saved) + QString(c.refusal).replace("%1", saved)) << c.what;
            EXPECT_EQ(bytesOf(saved), old) << c.what;
            EXPECT_EQ(modeOf(saved), c.mode) << c.what;
        }
        EXPECT_EQ(folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot), c.after)
            << c.what;
        if (c.written && QByteArray(c.written) != c.saved) {
            // Still the link, pointing where it did.
            EXPECT_TRUE(QFileInfo(saved).isSymLink()) << c.what;
            EXPECT_EQ(QFileInfo(saved).canonicalFilePath(), QFileInfo(folder.filePath(c.written)).canonicalFilePath());
        }
        if (QFileInfo::exists(folder.filePath("locked")))
            setMode(folder.filePath("locked"), 0755);
    }
}

// A memory card or stick keeps no modes and refuses to change them: saves of
// every kind still land there whole, new or replacing a file.
TEST(PdfSaveFile, SavesWholeOnAFileSystemThatKeepsNoModes)
{
    FatMount fat;
    if (!fat.isMounted())
        GTEST_SKIP() << fat.whyNotMounted().toStdString();
    PdfWriters f;
    const QByteArray old("old\n");
    writeBytes(fat.path("old.pdf"), old);
    writeBytes(fat.path("old.csv"), old);
    const ExportTable::RowSource rows = [](const QString& d, bool&) { return QStringList{"\"Gel\"" + d + "\"2.5\""}; };
    for (const char* name : {"new.pdf", "old.pdf"}) {
        EXPECT_EQ(f.writeReport(fat.path(name)), QString()) << name;
        EXPECT_TRUE(PdfSaveFile::isCompletePdf(fat.path(name))) << name;
    }
    for (const char* name : {"new.csv", "old.csv"}) {
        EXPECT_TRUE(ExportTable().exportToFile(rows, fat.path(name))) << name;
        EXPECT_TRUE(bytesOf(fat.path(name)).startsWith("\"Gel\"")) << name;
    }
    // A save that asks for a mode of its own.
    GuardedSaveFile file(fat.path("moded.xml"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    ASSERT_TRUE(writeToSaveFile(file, "<plates/>\n"));
    EXPECT_TRUE(commitSaveFile(file)) << saveFileFailure(file).toStdString();
    EXPECT_EQ(bytesOf(fat.path("moded.xml")), QByteArray("<plates/>\n"));
    EXPECT_EQ(QDir(fat.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                         QDir::Name),
              QStringList({"moded.xml", "new.csv", "new.pdf", "old.csv", "old.pdf"}));
}

// A write-protected card or a share mounted read-only: every save there fails
// naming the read-only file system, new names and old files alike, and the
// old files stay.
TEST(PdfSaveFile, AReadOnlyFileSystemIsNamed)
{
    ReadOnlyMount mount;
    if (!mount.isMounted())
        GTEST_SKIP() << mount.whyNotMounted().toStdString();
    PdfWriters f;
    const QByteArray old("old\n");
    writeBytes(mount.source("old.pdf"), old);
    writeBytes(mount.source("old.csv"), old);
    const QString readOnly = QString::fromLocal8Bit(std::strerror(EROFS));
    const ExportTable::RowSource rows = [](const QString& d, bool&) { return QStringList{"\"Gel\"" + d + "\"2.5\""}; };
    for (const char* name : {"new.pdf", "old.pdf"}) {
        EXPECT_EQ(f.writeReport(mount.path(name)), QStringLiteral("Unable to save '%1'.\n").arg(mount.path(name)) + readOnly)
            << name;
    }
    for (const char* name : {"new.csv", "old.csv"}) {
        QString cause;
        EXPECT_FALSE(ExportTable().exportToFile(rows, mount.path(name), &cause)) << name;
        EXPECT_EQ(cause, readOnly) << name;
    }
    for (const char* name : {"old.csv", "old.pdf"})
        EXPECT_EQ(bytesOf(mount.path(name)), old) << name;
    EXPECT_EQ(QDir(mount.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                           QDir::Name),
              QStringList({"old.csv", "old.pdf"}));
}

// A disk or share that fails the PDF's bytes with an input/output error (here
// at the sync, as a write-back failure shows) saves nothing, and both PDF
// writers give the system's cause on the line below their own.
TEST(PdfSaveFile, AFailingDiskIsNamedOnTheSecondLine)
{
    PdfWriters f;
    QTemporaryDir dir;
    const QString report = dir.filePath(QStringLiteral("report.pdf"));
    const QString page = dir.filePath(QStringLiteral("page.pdf"));
    const QByteArray old("%PDF-1.4 old\n");
    writeBytes(report, old);
    writeBytes(page, old);
    const QString failing = QString::fromLocal8Bit(std::strerror(EIO));
    {
        const SaveFaults faults(0, EIO);
        EXPECT_EQ(f.writeReport(report), QStringLiteral("Unable to save '%1'.\n").arg(report) + failing);
        EXPECT_EQ(f.writePage(page), PrintView::Failed);
        EXPECT_EQ(f.dialogs.lastText(), QStringLiteral("Unable to save '%1'.\n").arg(page) + failing);
    }
    for (const QString& file : {report, page})
        EXPECT_EQ(bytesOf(file), old) << file.toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
              QStringList({QStringLiteral("page.pdf"), QStringLiteral("report.pdf")}));
}

namespace {

// Last touched two hours ago, as a copy kept with its times or a file
// unpacked from an archive is, and as a save killed long since leaves one.
void makeOld(const QString& file)
{
    const std::time_t then = std::time(nullptr) - 2 * 3600;
    const struct timespec times[2] = {{then, 0}, {then, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, AT_SYMLINK_NOFOLLOW), 0)
        << file.toStdString();
}

// A whole PDF as newer writers make it: its cross-reference is a stream.
QByteArray pdfWithCrossReferenceStream()
{
    QByteArray pdf("%PDF-1.5\n");
    QList<int> offsets;
    for (const char* body : {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"}) {
        offsets << pdf.size();
        pdf += QByteArray::number(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    }
    const int table = pdf.size();
    offsets << table;
    // Entries of one type byte, a two-byte offset and a two-byte generation.
    QByteArray entries("\x00\x00\x00\xff\xff", 5);
    for (int offset : offsets) {
        const char entry[] = {1, char(offset >> 8), char(offset & 0xff), 0, 0};
        entries += QByteArray(entry, sizeof entry);
    }
    pdf += "4 0 obj\n<< /Type /XRef /Size 5 /W [1 2 2] /Root 1 0 R /Length " + QByteArray::number(entries.size())
        + " >>\nstream\n" + entries + "\nendstream\nendobj\nstartxref\n" + QByteArray::number(table) + "\n%%EOF\n";
    return pdf;
}

// The folder's entries, sorted byte by byte, one a line.
std::string entriesOf(const QString& folder)
{
    QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    entries.sort();
    return entries.join(QLatin1Char('\n')).toStdString();
}

} // namespace

// A save takes away nothing but its own leftovers: whatever a file beside the
// target holds and however its name resembles the target's, it stays. Of the
// files under the save's own name, only one it can prove to be a leftover goes.
TEST(PdfSaveFile, TakesAwayOnlyItsOwnLeftovers)
{
    PdfWriters f;
    QTemporaryDir scratch;
    ASSERT_EQ(f.writeReport(scratch.filePath(QStringLiteral("whole.pdf"))), QString());
    const QByteArray whole = bytesOf(scratch.filePath(QStringLiteral("whole.pdf")));
    ASSERT_TRUE(whole.startsWith("%PDF-"));

    struct Beside
    {
        const char* name;  // %1 is the target's name
        QByteArray bytes;
    };
    // The user's files, each under a name a save once took for its own.
    const Beside users[] = {
        {"%1.backup", pdfWithCrossReferenceStream()},
        {"%1.signed", whole + QByteArray(2048, 's')},
        {"%1.final1", whole + QByteArray(1, '\0')},
        {"%1.part01", whole.left(whole.size() / 2)},
        {"%1.empty0", QByteArray()},
        {".%1.abc123", whole},
        {".%1.keepme", "notes on the gel\n"},
    };
    const QByteArray old("%PDF-1.4 old\n");
    for (const char* target : {"report.pdf", "a+b (1).pdf", "[x].pdf"}) {
        QTemporaryDir dir;
        const QDir folder(dir.path());
        const QString saved = folder.filePath(QLatin1String(target));
        writeBytes(saved, old);
        QHash<QString, QByteArray> kept;
        for (const Beside& file : users) {
            const QString name = QString::fromLatin1(file.name).arg(QLatin1String(target));
            writeBytes(folder.filePath(name), file.bytes);
            makeOld(folder.filePath(name));
            kept.insert(name, file.bytes);
        }
        // Under the save's own name: one that a running save holds locked, a
        // link to the user's notes and a second name of the user's backup
        // stay; leftovers of killed saves go, the one written a moment ago too.
        const QString leftover = PdfSaveFile::temporaryFileName();
        const QString recent = PdfSaveFile::temporaryFileName();
        const QString running = PdfSaveFile::temporaryFileName();
        const QString link = PdfSaveFile::temporaryFileName();
        const QString secondName = PdfSaveFile::temporaryFileName();
        writeBytes(folder.filePath(leftover), "%PDF-1.4\n" + QByteArray(100000, 'x'));
        makeOld(folder.filePath(leftover));
        writeBytes(folder.filePath(recent), "%PDF-1.4\n");
        writeBytes(folder.filePath(running), "%PDF-1.4\n");
        makeOld(folder.filePath(running));
        kept.insert(running, "%PDF-1.4\n");
        const int lock = ::open(QFile::encodeName(folder.filePath(running)).constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(::flock(lock, LOCK_EX), 0);
        const QString notes = QStringLiteral(".%1.keepme").arg(QLatin1String(target));
        ASSERT_TRUE(QFile::link(notes, folder.filePath(link)));
        makeOld(folder.filePath(link));
        kept.insert(link, kept.value(notes));
        const QString backup = QStringLiteral("%1.backup").arg(QLatin1String(target));
        ASSERT_EQ(::link(QFile::encodeName(folder.filePath(backup)).constData(),
                         QFile::encodeName(folder.filePath(secondName)).constData()),
                  0);
        kept.insert(secondName, kept.value(backup));

        EXPECT_EQ(f.writeReport(saved), QString()) << target;
        ::close(lock);

        EXPECT_TRUE(PdfSaveFile::isCompletePdf(saved)) << target;
        for (auto it = kept.cbegin(); it != kept.cend(); ++it)
            EXPECT_TRUE(bytesOf(folder.filePath(it.key())) == it.value()) << target << ": " << it.key().toStdString();
        EXPECT_TRUE(QFileInfo(folder.filePath(link)).isSymLink()) << target;
        QStringList expected = kept.keys();
        expected << QLatin1String(target);
        expected.sort();
        EXPECT_EQ(entriesOf(dir.path()), expected.join(QLatin1Char('\n')).toStdString()) << target;
    }
}

namespace {

constexpr char kKilledSaveVariable[] = "LUMISTO_TEST_KILLED_SAVE";
constexpr char kKilledSaveKindVariable[] = "LUMISTO_TEST_KILLED_SAVE_KIND";

bool folderHasUnnamedFiles(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

} // namespace

// The helper half of the test below: a save killed while it writes.
TEST(PdfSaveKilled, HelperIsKilledWhileItWrites)
{
    const QString target = qEnvironmentVariable(kKilledSaveVariable);
    if (target.isEmpty())
        GTEST_SKIP() << "runs only as the helper of PdfSaveFile.AKilledSaveLeavesNoVisibleNameAndTheNextSaveTakesItsLeftover";
    const bool named = qEnvironmentVariable(kKilledSaveKindVariable) == QLatin1String("named");
    PdfSaveFile pdf(target, named ? PdfSaveFile::Temporary::Named : PdfSaveFile::Temporary::UnnamedWherePossible);
    ASSERT_TRUE(pdf.open()) << pdf.errorString().toStdString();
    // As the printer does: its own descriptor, half a PDF written.
    QFile output(pdf.partialFileName());
    ASSERT_TRUE(output.open(QIODevice::WriteOnly));
    ASSERT_TRUE(output.write("%PDF-1.4\n" + QByteArray(100000, 'x')) > 0);
    ASSERT_TRUE(output.flush());
    ::kill(::getpid(), SIGKILL);
}

TEST(PdfSaveFile, AKilledSaveLeavesNoVisibleNameAndTheNextSaveTakesItsLeftover)
{
    if (qEnvironmentVariableIsSet(kKilledSaveVariable))
        GTEST_SKIP();
    PdfWriters f;
    const QByteArray old("%PDF-1.4 old\n");
    for (const char* kind : {"unnamed", "named"}) {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("report.pdf"));
        writeBytes(target, old);
        const HelperRun run = runHelperTest("PdfSaveKilled.HelperIsKilledWhileItWrites",
                                            {{QLatin1String(kKilledSaveVariable), target},
                                             {QLatin1String(kKilledSaveKindVariable), QLatin1String(kind)}});
        EXPECT_TRUE(run.crashed) << kind << run.output.constData();
        EXPECT_EQ(bytesOf(target), old) << kind;

        const QStringList left =
            QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& entry : left) {
            if (entry != QLatin1String("report.pdf")) {
                EXPECT_TRUE(entry.startsWith(QLatin1Char('.'))) << kind << " left " << entry.toStdString();
            }
        }
        // Nothing at all where the file system has unnamed files.
        const bool unnamed = QByteArray(kind) == "unnamed" && folderHasUnnamedFiles(dir.path());
        EXPECT_EQ(left.size(), unnamed ? 1 : 2) << kind << " left " << entriesOf(dir.path());

        // Long after the kill, the next save takes the leftover away.
        for (const QString& entry : left)
            makeOld(QDir(dir.path()).filePath(entry));
        EXPECT_EQ(f.writeReport(target), QString()) << kind;
        EXPECT_TRUE(PdfSaveFile::isCompletePdf(target)) << kind;
        EXPECT_EQ(entriesOf(dir.path()), "report.pdf") << kind;
    }
}

// The helper half of the test below: both writers past the limit.
TEST(PdfFullDisk, HelperWritesPastTheLimit)
{
    if (!enterFileSizeLimit())
        GTEST_SKIP() << "runs only as the helper of PdfFullDisk.OldFilesStayAndTheUserIsTold";
    const QDir folder(qEnvironmentVariable(kTargetFolderVariable));
    PdfWriters f;
    const QString reportError = f.writeReport(folder.filePath(QStringLiteral("report.pdf")));
    std::printf("REPORT: %s\n", reportError.isEmpty() ? "saved" : qPrintable(reportError));
    const PrintView::PrintResult page = f.writePage(folder.filePath(QStringLiteral("page.pdf")));
    std::printf("PAGE: %s\n", page == PrintView::Printed ? "saved" : "failed");
    for (const auto& message : f.dialogs.messages())
        std::printf("TOLD: %s | %s\n", qPrintable(message.title), qPrintable(message.text));
    std::fflush(stdout);
}

TEST(PdfFullDisk, OldFilesStayAndTheUserIsTold)
{
    if (qEnvironmentVariableIsSet(kFileSizeLimitVariable))
        GTEST_SKIP();
    QTemporaryDir dir;
    const QString report = dir.filePath(QStringLiteral("report.pdf"));
    const QString page = dir.filePath(QStringLiteral("page.pdf"));
    const QByteArray oldReport("%PDF-1.4 old report\n");
    const QByteArray oldPage("%PDF-1.4 old page\n");
    writeBytes(report, oldReport);
    writeBytes(page, oldPage);
    QFile::setPermissions(report, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    const QHash<QString, QFileDevice::Permissions> oldModes{{report, QFile::permissions(report)},
                                                            {page, QFile::permissions(page)}};

    qputenv(kTargetFolderVariable, dir.path().toUtf8());
    const FileSizeLimitRun run = runUnderFileSizeLimit("PdfFullDisk.HelperWritesPastTheLimit", kLimit);
    qunsetenv(kTargetFolderVariable);
    const QByteArray out = run.output;
    EXPECT_EQ(run.exitCode, 0) << out.constData();
    EXPECT_TRUE(out.contains(QStringLiteral("REPORT: Unable to save '%1'.\nFile too large").arg(report).toUtf8()))
        << out.constData();
    EXPECT_TRUE(out.contains("PAGE: failed")) << out.constData();
    EXPECT_TRUE(
        out.contains(QStringLiteral("TOLD: Print Error | Unable to save '%1'.\nFile too large").arg(page).toUtf8()))
        << out.constData();
    EXPECT_EQ(bytesOf(report), oldReport);
    EXPECT_EQ(bytesOf(page), oldPage);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
              QStringList({QStringLiteral("page.pdf"), QStringLiteral("report.pdf")}));

    // Without the limit the same writes replace both files with PDFs larger
    // than the limit, which a PDF reader opens.
    PdfWriters f;
    EXPECT_EQ(f.writeReport(report), QString());
    EXPECT_EQ(f.writePage(page), PrintView::Printed);
    for (const QString& file : {report, page}) {
        EXPECT_GT(QFileInfo(file).size(), kLimit) << file.toStdString();
        const LumistoTest::OutsideResult info = LumistoTest::runOutside(QStringLiteral("pdfinfo"), {file});
        EXPECT_TRUE(info.out.contains("Pages:")) << file.toStdString() << info.out.constData();
        // The replaced files keep their mode, whatever the temporary file had.
        EXPECT_EQ(QFile::permissions(file), oldModes.value(file));
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 2);
}

// The toolkit's PDF engine keeps a failed write inside its printer; each PDF
// is made on a printer of its own, so one that failed on a full disk spoils
// no later one, and the shared printer keeps its settings.
TEST(PdfAfterAFullDisk, LaterPdfsAreWhole)
{
    for (const bool reportFirst : {false, true}) {
        SmallDisk full(kLimit / 1024);
        if (!full.isMounted())
            GTEST_SKIP() << full.whyNotMounted().toStdString();
        PdfWriters f;
        QPrinter* shared = f.window.printer();
        const QPageLayout layout = shared->pageLayout();
        const int resolution = shared->resolution();

        const QString lost = full.path(QStringLiteral("first.pdf"));
        if (reportFirst) {
            EXPECT_TRUE(f.writeReport(lost).endsWith(QStringLiteral("No space left on device")));
        } else {
            EXPECT_EQ(f.writePage(lost), PrintView::Failed);
            EXPECT_TRUE(f.dialogs.lastText().endsWith(QStringLiteral("No space left on device")))
                << f.dialogs.lastText().toStdString();
        }
        EXPECT_FALSE(QFileInfo::exists(lost));

        QTemporaryDir good;
        const QDir folder(good.path());
        EXPECT_EQ(f.writePage(folder.filePath(QStringLiteral("page.pdf"))), PrintView::Printed) << reportFirst;
        EXPECT_EQ(f.writePreviewPage(folder.filePath(QStringLiteral("preview.pdf"))), PrintView::Printed)
            << reportFirst;
        EXPECT_EQ(f.writeReport(folder.filePath(QStringLiteral("report.pdf"))).toStdString(), "") << reportFirst;
        for (const char* name : {"page.pdf", "preview.pdf", "report.pdf"}) {
            EXPECT_TRUE(PdfSaveFile::isCompletePdf(folder.filePath(QLatin1String(name))))
                << name << " after a failed " << (reportFirst ? "report" : "page");
        }

        EXPECT_EQ(shared->outputFormat(), QPrinter::PdfFormat);
        EXPECT_TRUE(shared->outputFileName().isEmpty());
        EXPECT_TRUE(shared->pageLayout().isEquivalentTo(layout));
        EXPECT_EQ(shared->resolution(), resolution);
    }
}

namespace {

constexpr char kSharedSceneVariable[] = "LUMISTO_TEST_SHARED_SCENE";

const ExportTable::RowSource kTableRows = [](const QString& d, bool&) { return QStringList{"\"Gel\"" + d + "\"2.5\""}; };

} // namespace

// The helper half of the test below: saves as the user, in a process of the
// user's own.
TEST(SharedFolderHelper, SavesAsTheUser)
{
    const QString base = qEnvironmentVariable(kSharedSceneVariable);
    if (base.isEmpty())
        GTEST_SKIP() << "runs only as the helper of SharedFolders.SavesOfAUserGoOnlyWhereTheUserMeant";
    ASSERT_TRUE(SharedFolder::becomeSavingUser());
    ::umask(022);
    const SharedFolderPaths scene(base);
    PdfWriters f;

    // Another user's links: refused in the usual box, with the cause.
    for (const char* planted : {"report.pdf", "summary.pdf"}) {
        const QString saved = scene.shared(planted);
        EXPECT_EQ(f.writeReport(saved),
                  QStringLiteral("Unable to save '%1'.\n").arg(saved) + SharedFolder::refusal(saved));
    }
    QString refusal;
    EXPECT_FALSE(ExportTable().exportToFile(kTableRows, scene.shared("table.csv"), &refusal));
    EXPECT_EQ(refusal, SharedFolder::refusal(scene.shared("table.csv")));

    // Another user's file that anyone may write: written into, as a plain
    // write would change it (no rename replaces it, so it stays theirs).
    EXPECT_TRUE(ExportTable().exportToFile(kTableRows, scene.shared("theirs.csv"), &refusal)) << refusal.toStdString();

    // The user's own links: written through.
    EXPECT_EQ(f.writeReport(scene.shared("mine.pdf")), QString());
    EXPECT_TRUE(ExportTable().exportToFile(kTableRows, scene.shared("mytable.csv")));

    // Where the user may not write, the box says why.
    const QString locked = scene.base() + "/locked/report.pdf";
    EXPECT_EQ(f.writeReport(locked),
              QStringLiteral("Unable to save '%1'.\n").arg(locked) + QString::fromLocal8Bit(std::strerror(EACCES)));
    const QString readOnly = scene.home("readonly.pdf");
    EXPECT_EQ(f.writeReport(readOnly),
              QStringLiteral("Unable to save '%1'.\nExisting file %1 is not writable").arg(readOnly));

    // A umask that takes the owner's write away.
    ::umask(0277);
    EXPECT_EQ(f.writeReport(scene.home("kept.pdf")), QString());
    EXPECT_EQ(f.writeReport(scene.home("fresh.pdf")), QString());
    ::umask(022);
}

// A scientist saves into a shared folder where another user has put links
// under the names about to be used: nothing of the scientist's is replaced
// and nothing appears where the links point. The scientist's own links are
// written through, a umask without the owner's write spoils no save, and
// where the user may not write the box says why.
TEST(SharedFolders, SavesOfAUserGoOnlyWhereTheUserMeant)
{
    if (qEnvironmentVariableIsSet(kSharedSceneVariable))
        GTEST_SKIP();
    if (!SharedFolder::canActAsOtherUsers())
        GTEST_SKIP() << "acting as two users takes the superuser";
    const SharedFolder scene(SharedFolder::kSavingUser);
    const QByteArray thesis("%PDF-1.4 the thesis, its only copy\n");
    const QByteArray notes("notes\n");
    scene.putFile(scene.home("thesis.pdf"), thesis);
    scene.putFile(scene.home("notes.csv"), notes);
    scene.putFile(scene.home("kept.pdf"), "%PDF-1.4 old\n", 0644);
    scene.putFile(scene.home("readonly.pdf"), "%PDF-1.4 old\n", 0444);
    scene.makeFolder(scene.base() + "/locked", SharedFolder::kFolderOwner, 0755);
    SharedFolder::putLink(scene.shared("report.pdf"), scene.home("thesis.pdf"), SharedFolder::kOtherUser);
    SharedFolder::putLink(scene.shared("summary.pdf"), scene.home("chosen.pdf"), SharedFolder::kOtherUser);
    SharedFolder::putLink(scene.shared("table.csv"), scene.home("notes.csv"), SharedFolder::kOtherUser);
    SharedFolder::putLink(scene.shared("mine.pdf"), scene.home("mine.pdf"), SharedFolder::kSavingUser);
    SharedFolder::putLink(scene.shared("mytable.csv"), scene.home("mytable.csv"), SharedFolder::kSavingUser);
    const QByteArray theirs("their table\n");
    writeBytes(scene.shared("theirs.csv"), theirs);
    ASSERT_EQ(::chown(QFile::encodeName(scene.shared("theirs.csv")).constData(), SharedFolder::kOtherUser,
                      SharedFolder::kOtherUser), 0);
    setMode(scene.shared("theirs.csv"), 0666);

    // Leaks are looked for in every other run of the helper test; a process
    // that changed its user may not be looked into.
    QString asan = qEnvironmentVariable("ASAN_OPTIONS");
    asan += QLatin1String(asan.isEmpty() ? "detect_leaks=0" : ":detect_leaks=0");
    const HelperRun run = runHelperTest("SharedFolderHelper.SavesAsTheUser",
                                        {{QLatin1String(kSharedSceneVariable), scene.base()},
                                         {QStringLiteral("ASAN_OPTIONS"), asan}});
    EXPECT_EQ(run.exitCode, 0) << run.output.constData();

    EXPECT_EQ(bytesOf(scene.home("thesis.pdf")), thesis);
    EXPECT_EQ(bytesOf(scene.home("notes.csv")), notes);
    EXPECT_TRUE(bytesOf(scene.shared("theirs.csv")).startsWith("\"Gel\""));
    EXPECT_EQ(ownerOfFile(scene.shared("theirs.csv")), SharedFolder::kOtherUser);
    EXPECT_TRUE(PdfSaveFile::isCompletePdf(scene.home("mine.pdf")));
    EXPECT_TRUE(bytesOf(scene.home("mytable.csv")).startsWith("\"Gel\""));
    EXPECT_TRUE(PdfSaveFile::isCompletePdf(scene.home("kept.pdf")));
    EXPECT_EQ(modeOf(scene.home("kept.pdf")), mode_t(0644));
    EXPECT_TRUE(PdfSaveFile::isCompletePdf(scene.home("fresh.pdf")));
    EXPECT_EQ(modeOf(scene.home("fresh.pdf")), mode_t(0400));
    EXPECT_EQ(bytesOf(scene.home("readonly.pdf")), QByteArray("%PDF-1.4 old\n"));
    EXPECT_EQ(entriesOf(scene.base() + "/locked"), "");
    EXPECT_EQ(entriesOf(scene.home()), "fresh.pdf\nkept.pdf\nmine.pdf\nmytable.csv\nnotes.csv\nreadonly.pdf\nthesis.pdf");
    // The links are as they were put there.
    EXPECT_EQ(entriesOf(scene.shared()), "mine.pdf\nmytable.csv\nreport.pdf\nsummary.pdf\ntable.csv\ntheirs.csv");
    for (const char* link : {"mine.pdf", "mytable.csv", "report.pdf", "summary.pdf", "table.csv"})
        EXPECT_TRUE(QFileInfo(scene.shared(link)).isSymLink()) << link;
}
