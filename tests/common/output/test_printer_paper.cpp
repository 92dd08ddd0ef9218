/*
 * Checks the paper warning of SmartPrinter and its detour through a PDF file, without needing a
 * printing system. The paper tests go in at two levels: through checkPaperSize, where a scripted
 * handler reads and answers the dialog, and through isPaperSuspect, which is given bare PaperFacts
 * and opens nothing. Whether the warning may appear is kept in FKSettings, so tests that reach the
 * dialog set the defaults first. The last test compares a printer's state before and after one
 * print to a file.
 */
#include "output/PrinterPaperSizeDialog.h"
#include "output/SmartPrinter.h"
#include "settings/FKSettings.h"

#include "ScriptedDialogs.h"
#include "TemporaryHome.h"

#include <QCheckBox>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A printer that needs no printing system: PDF output on paper of a given size.
std::unique_ptr<QPrinter> paperPrinter(const QPageSize& size)
{
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setPageSize(size);
    return printer;
}

// What the handler copies out of the dialog while it is open; the defaults remain when no dialog
// appears.
struct Shown
{
    QString message;
    QString details;
    bool instructions = false;
};

} // namespace

TEST(PaperCheck, NarrowPaperIsShownWithItsSizeAndRatio)
{
    TemporaryHome home;
    FKSettings().initDefaults();
    struct Case
    {
        const char* name;
        QPageSize size;
        bool warned;
        QString details;
    };
    // The ratio is width over height to one decimal: 3/8 = 0.375 and 2/5 = 0.4 both show as 0.4.
    // The photo paper, at 3.5/5 = 0.7, passes.
    const Case cases[] = {
        {"strip", QPageSize(QSizeF(3, 8), QPageSize::Inch), true, "Paper size: 3.0x8.0 inches\nAspect ratio: 0.4"},
        {"label", QPageSize(QSizeF(2, 5), QPageSize::Inch), true, "Paper size: 2.0x5.0 inches\nAspect ratio: 0.4"},
        {"photo", QPageSize(QSizeF(3.5, 5), QPageSize::Inch), false, QString()},
        {"letter", QPageSize(QPageSize::Letter), false, QString()},
    };
    for (const Case& c : cases) {
        auto printer = paperPrinter(c.size);
        ScriptedDialogs dialogs;
        Shown shown;
        bool asked = false;
        // The object names must match the dialog's, since findChild gives null for an unknown name
        // and the result is used at once.
        dialogs.work([&](QDialog& dialog) {
            asked = true;
            shown.message = dialog.findChild<QLabel*>(QStringLiteral("titleLabel"))->text();
            shown.details = dialog.findChild<QPlainTextEdit*>(QStringLiteral("plainTextEdit"))->toPlainText();
            shown.instructions = dialog.findChild<QLabel*>(QStringLiteral("infoLabel"))->isVisible();
            // Declining the dialog is what turns the check's result to false; paper that passes
            // returns true without asking.
            return int(QDialog::Rejected);
        });
        const bool goOn = SmartPrinter::checkPaperSize(printer.get(), nullptr);
        EXPECT_EQ(asked, c.warned) << c.name;
        EXPECT_EQ(goOn, !c.warned) << c.name;
        if (c.warned) {
            EXPECT_EQ(shown.details, c.details) << c.name;
            EXPECT_TRUE(shown.message.startsWith("The printer's default paper size is not set up correctly ("));
            EXPECT_FALSE(shown.instructions);
        }
    }
}

TEST(PaperCheck, VideoPrintersAreKnownByQueueNameOrModelAndShownInPixels)
{
    struct Case
    {
        const char* name;
        QString queue;
        QString model;
        QSizeF pixels;
        bool suspect;
    };
    // The strip is 1280/5600, about 0.23, and some 4.3 x 18.7 inches at 300 pixels per inch. The
    // last case has that same paper and still passes, so the ratio alone does not decide; the
    // square case shows that the name alone does not either. The spellings differ in case on
    // purpose.
    const Case cases[] = {
        {"queue name", "MITSUBISHI P95", "", QSizeF(1280, 5600), true},
        {"model only", "gel-printer", "Mitsubishi P93D", QSizeF(1280, 5600), true},
        {"square paper", "Mitsubishi P95", "", QSizeF(1280, 1280), false},
        {"other strip", "office", "Laser 5", QSizeF(1280, 5600), false},
    };
    for (const Case& c : cases) {
        SmartPrinter::PaperFacts facts;
        facts.printerName = c.queue;
        facts.makeAndModel = c.model;
        facts.devicePixels = c.pixels;
        // Large enough in inches that only a video printer counts as narrow.
        facts.inches = c.pixels / 300.0;
        QString details;
        bool video = false;
        EXPECT_EQ(SmartPrinter::isPaperSuspect(facts, &details, &video), c.suspect) << c.name;
        if (c.suspect) {
            EXPECT_TRUE(video);
            // Video printers get the size in pixels, with no inches and no ratio line.
            EXPECT_EQ(details, QStringLiteral("Paper size: 1280x5600")) << c.name;
        }
    }
}

TEST(PaperCheck, DontShowAgainSilencesLaterChecksEvenAfterNo)
{
    TemporaryHome home;
    FKSettings().initDefaults();
    ScriptedDialogs dialogs;
    auto printer = paperPrinter(QPageSize(QSizeF(3, 8), QPageSize::Inch));
    dialogs.work([](QDialog& dialog) {
        // A click toggles the box, so this relies on it starting unchecked.
        dialog.findChild<QCheckBox*>(QStringLiteral("dontShowAgainCheckBox"))->click();
        return int(QDialog::Rejected);
    });
    EXPECT_FALSE(SmartPrinter::checkPaperSize(printer.get(), nullptr));
    // Read through a new FKSettings object, which shows that the choice was stored even though the
    // answer was No.
    EXPECT_FALSE(FKSettings().showPrinterPaperSizeWarning());
    EXPECT_TRUE(SmartPrinter::checkPaperSize(printer.get(), nullptr));
    // Still one after two calls: the second returned true without opening a dialog.
    EXPECT_EQ(dialogs.dialogRunCount(), 1);
}

TEST(SmartPrinterHolder, PrintingToAFileReturnsThePrinterToItsSettings)
{
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A5));
    printer.setPageOrientation(QPageLayout::Landscape);
    // Taken before the holder touches the printer, as the reference for the checks after
    // endPainting.
    const QPrinter::OutputFormat format = printer.outputFormat();
    const QString outputName = printer.outputFileName();

    // The holder works on the caller's printer through a pointer, so the printer is declared first
    // and outlives it.
    SmartPrinter holder(&printer);
    const QString file = dir.filePath(QStringLiteral("page.pdf"));
    holder.printToFile(file);
    // The switch to PDF happens in printToFile already, before painting begins.
    EXPECT_EQ(printer.outputFormat(), QPrinter::PdfFormat);
    QPainter* painter = holder.beginPainting();
    ASSERT_TRUE(painter->isActive());
    painter->drawText(QPointF(100, 100), QStringLiteral("page"));
    // Has to come before the checks below: ending the painting completes the file and puts the
    // former format and file name back.
    holder.endPainting();
    EXPECT_GT(QFileInfo(file).size(), 0);
    EXPECT_EQ(printer.outputFormat(), format);
    EXPECT_EQ(printer.outputFileName(), outputName);
    // Page size and orientation must survive both changes of output format.
    EXPECT_EQ(printer.pageLayout().pageSize().id(), QPageSize::A5);
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
    // The printable area lies inside the paper, both landscape.
    EXPECT_GT(holder.paperRect().width(), holder.paperRect().height());
    EXPECT_TRUE(holder.paperRect().contains(holder.pageRect()));
    // Landscape set on the printer by the caller does not count as rotation by the holder.
    EXPECT_FALSE(holder.isRotated());
}
