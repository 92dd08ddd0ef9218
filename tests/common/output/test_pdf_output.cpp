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
#include <QPrinter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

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

    qputenv(kTargetFolderVariable, dir.path().toUtf8());
    const FileSizeLimitRun run = runUnderFileSizeLimit("PdfFullDisk.HelperWritesPastTheLimit", kLimit);
    qunsetenv(kTargetFolderVariable);
    const QByteArray out = run.output;
    EXPECT_EQ(run.exitCode, 0) << out.constData();
    EXPECT_TRUE(out.contains(QStringLiteral("REPORT: Unable to save '%1'.").arg(report).toUtf8())) << out.constData();
    EXPECT_TRUE(out.contains("PAGE: failed")) << out.constData();
    EXPECT_TRUE(out.contains(QStringLiteral("TOLD: Print Error | Unable to save '%1'.").arg(page).toUtf8()))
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
        // Saved files get the mode of every data file, whatever the temporary file had.
        EXPECT_EQ(int(QFile::permissions(file) & (QFileDevice::WriteOther | QFileDevice::ExeOwner)), 0);
        EXPECT_TRUE(QFile::permissions(file) & QFileDevice::ReadGroup);
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 2);
}
