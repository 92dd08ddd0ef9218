// PDF output is whole or absent: the report's PDF and the printed page's PDF
// are written beside their target and replace it only when the file on disk
// ends with its trailer. On a full disk (a file-size limit here) the old file
// stays byte for byte, nothing is left beside it, and the user is told.
#include "output/ImageNormalPrintView.h"
#include "output/PdfSaveFile.h"
#include "output/ReportMaker.h"
#include "settings/FKSettings.h"
#include "settings/ReportSettings.h"

#include "../document/DocumentFixtures.h"
#include "FakeApplicationWindow.h"
#include "FileSizeLimitChild.h"
#include "OutsideReaders.h"
#include "ScriptedDialogs.h"
#include "TemporaryHome.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QPrinter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>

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

void setMode(const QString& file, mode_t mode)
{
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), mode), 0) << file.toStdString();
}

// Last touched an hour ago, like the leftover of a save killed long since.
void makeOld(const QString& file)
{
    const std::time_t then = std::time(nullptr) - 3600;
    const struct timespec times[2] = {{then, 0}, {then, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

} // namespace

// A PDF replaces a file the way every other save does.
TEST(PdfSaveFile, ReplacesAFileLikeEveryOtherSave)
{
    PdfWriters f;
    const QByteArray old("%PDF-1.4 old\n");
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // A save that is still writing holds the lock on its file.
    int runningSave = -1;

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
        {"stale temporary files of the target go, nothing else", "stale.pdf",
         [&](const QDir& d) {
             writeBytes(d.filePath("stale.pdf"), old);
             setMode(d.filePath("stale.pdf"), 0644);
             // Left by killed saves: PDFs cut short.
             for (const char* leftover : {".stale.pdf.AbCdEf", "stale.pdf.GhIjKl"}) {
                 writeBytes(d.filePath(leftover), "%PDF-1.4\n" + QByteArray(100000, 'x'));
                 makeOld(d.filePath(leftover));
             }
             // The user's own whole copy under a name like a save file's.
             ASSERT_EQ(f.writeReport(d.filePath("backup.pdf")), QString());
             ASSERT_TRUE(QFile::rename(d.filePath("backup.pdf"), d.filePath("stale.pdf.backup")));
             makeOld(d.filePath("stale.pdf.backup"));
             // Someone else's names, a save that began a moment ago and one that is still writing.
             for (const char* other : {".other.pdf.AbCdEf", ".stale.pdf.AbCdEf.txt", "stale.pdf.bak", ".stale.pdf.MnOpQr",
                                       ".stale.pdf.StUvWx"}) {
                 writeBytes(d.filePath(other), "keep");
                 if (QByteArray(other) != ".stale.pdf.MnOpQr")
                     makeOld(d.filePath(other));
             }
             runningSave = ::open(QFile::encodeName(d.filePath(".stale.pdf.StUvWx")).constData(), O_RDONLY | O_CLOEXEC);
             ASSERT_EQ(::flock(runningSave, LOCK_EX), 0);
         },
         "stale.pdf", 0644, {},
         {".other.pdf.AbCdEf", ".stale.pdf.AbCdEf.txt", ".stale.pdf.MnOpQr", ".stale.pdf.StUvWx", "stale.pdf",
          "stale.pdf.backup", "stale.pdf.bak"},
         false},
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
        const QString error = f.writeReport(saved);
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
        if (runningSave >= 0) {
            ::close(runningSave);
            runningSave = -1;
        }
        if (QFileInfo::exists(folder.filePath("locked")))
            setMode(folder.filePath("locked"), 0755);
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
