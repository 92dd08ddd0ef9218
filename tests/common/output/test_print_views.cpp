// Printed pages of a document image: fitted to one page, at the image's
// physical size in tiles over several pages, the fonts that follow the paper,
// the footer lines, the width of the frame lines, the print job's printer
// check, and the print preview's window, paging and zoom.
#include "output/GraphicsPageText.h"
#include "output/ImageActualSizePrintView.h"
#include "output/ImageNormalPrintView.h"
#include "output/ImagePrintPreview.h"
#include "output/SceneRendering.h"
#include "settings/FKSettings.h"
#include "system/OsServices.h"

#include "../document/DocumentFixtures.h"
#include "FakeApplicationWindow.h"
#include "ScriptedDialogs.h"
#include "TemporaryHome.h"

#include <QAction>
#include <QGraphicsPixmapItem>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QPrinter>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <memory>

namespace {

// The main window of these tests: one active document and a printer that
// writes PDF files, so no printing system is needed.
class PrintingWindow : public LumistoTest::FakeApplicationWindow
{
public:
    PrintingWindow()
    {
        mPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
        mPrinter->setOutputFormat(QPrinter::PdfFormat);
        mPrinter->setPageMargins(QMarginsF(0.25, 0.25, 0.25, 0.25), QPageLayout::Inch);
    }
    QPrinter* printer() override { return mPrinter.get(); }
    QPrinter* setPrinter(QPrinter* printer) override
    {
        if (printer && printer != mPrinter.get())
            mPrinter.reset(printer);
        return mPrinter.get();
    }
    void setPaper(const QPageSize& size, int dpi)
    {
        mPrinter->setPageSize(size);
        mPrinter->setResolution(dpi);
    }

private:
    std::unique_ptr<QPrinter> mPrinter;
};

struct Printing
{
    TemporaryHome home;
    ScriptedDialogs dialogs;
    PrintingWindow window;
    std::unique_ptr<ScanDataItem> document;

    Printing() { FKSettings().initDefaults(); }
    ~Printing()
    {
        window.activate(nullptr);
        document.reset();
    }
    // A scan of a size in pixels and inches, made the active document.
    void open(int width, int height, double widthInches, double heightInches)
    {
        window.activate(nullptr);
        LumistoTest::SyntheticGelOptions options;
        options.width = width;
        options.height = height;
        options.laneCount = 2;
        options.laneWidth = width / 4.0f;
        options.laneSpacing = width / 2.5f;
        document = LumistoTest::documentOnGel(options, float(widthInches * 25.4), float(heightInches * 25.4));
        window.activate(document.get());
    }
};

QStringList pageTexts(const PrintView& view)
{
    QStringList texts;
    for (const QGraphicsItem* item : view.scene()->items()) {
        if (item->type() == GraphicsPageText::Type)
            texts << static_cast<const GraphicsPageText*>(item)->toPlainText();
    }
    return texts;
}

QString textStarting(const PrintView& view, const QString& start)
{
    for (const QString& text : pageTexts(view)) {
        if (text.startsWith(start))
            return text;
    }
    return QString();
}

// A printing system with one default printer in error, or with no printer at all.
class TestPrinterSystem : public OstrelNative::PrinterSystem
{
public:
    struct Handle : OstrelNative::PrinterHandle
    {
        bool readStatus(uint32_t& status, std::vector<OstrelNative::PrinterJob>&) override
        {
            status = OstrelNative::PrinterStatusError;
            return true;
        }
    };
    explicit TestPrinterSystem(bool anyPrinter) : mAnyPrinter(anyPrinter) {}
    std::wstring defaultPrinterName() override { return mAnyPrinter ? L"lab" : L""; }
    std::unique_ptr<OstrelNative::PrinterHandle> openPrinter(const std::wstring&) override
    {
        return mAnyPrinter ? std::make_unique<Handle>() : nullptr;
    }

private:
    bool mAnyPrinter;
};

} // namespace

TEST(ImagePrintLayout, TileCountsAndSpansAreWholeAndGuarded)
{
    const struct { double image, area; int64_t pages; } counts[] = {
        {19.95, 7.98, 3}, {15.96, 7.98, 2}, {7.98 * 3, 7.98, 3}, {1.0, 7.98, 1}, {0.0, 7.98, 0}, {5.0, 0.0, 0},
        {1.0e12, 1.0e-3, 0}};
    for (const auto& c : counts)
        EXPECT_EQ(ImageActualSizePrintView::pagesAlong(c.image, c.area), c.pages) << c.image << " / " << c.area;

    const struct { int64_t index, tile, image, start, length; } spans[] = {
        {0, 399, 1000, 0, 399}, {2, 399, 1000, 798, 202}, {3, 399, 1000, 1197, 0}, {1, 3000000000LL, 5000000000LL,
                                                                                   3000000000LL, 2000000000LL}};
    for (const auto& c : spans) {
        int64_t start = -1, length = -1;
        ImageActualSizePrintView::tileSpan(c.index, c.tile, c.image, &start, &length);
        EXPECT_EQ(start, c.start) << c.index;
        EXPECT_EQ(length, c.length) << c.index;
    }
}

TEST(ImagePrintLayout, ActualSizeTilesAWideScanOverThreePages)
{
    Printing f;
    f.window.setPaper(QPageSize(QPageSize::Letter), 100);
    // The image area is 7.98 inches wide (the printable 8 inches less a pixel
    // each side); the scan is two and a half areas wide and 3 inches high.
    f.open(1000, 150, 7.98 * 2.5, 3.0);
    ImageActualSizePrintView view(&f.window, 1, 1);
    EXPECT_EQ(view.pagesAcross(), 3);
    EXPECT_EQ(view.pageCount(), 3);
    const QRectF page = view.printerHolder().pageRect();
    const double scale = 100.0 / (1000.0 / (7.98 * 2.5));

    struct Expect { int page; double width; };
    for (const Expect& e : {Expect{1, 399 * scale}, Expect{2, 399 * scale}, Expect{3, 202 * scale}}) {
        view.setCurrentPage(e.page);
        EXPECT_EQ(textStarting(view, "Page "), QStringLiteral("Page %1 of 3").arg(e.page));
        const QRectF placed = view.placedImageRect();
        // Each tile sits at the area's top-left corner at one inch per inch.
        EXPECT_NEAR(placed.left(), page.left() + 1.0, 0.01) << e.page;
        EXPECT_NEAR(placed.top(), page.top() + view.titleHeight(), 0.01) << e.page;
        EXPECT_NEAR(placed.width(), e.width, 2.0) << e.page;
        EXPECT_NEAR(placed.height(), 150 * scale, 2.0) << e.page;
    }
    EXPECT_EQ(textStarting(view, "Actual Size Image: "), QStringLiteral("Actual Size Image: gel"));
    for (int outside : {0, 4, -1}) {
        view.setCurrentPage(outside);
        EXPECT_EQ(view.currentPage(), 3);
        EXPECT_EQ(textStarting(view, "Page "), QStringLiteral("Page 3 of 3"));
    }

    // A scan smaller than the area: one page, centred.
    f.open(200, 100, 2.0, 1.0);
    ImageActualSizePrintView small(&f.window, 1, 1);
    EXPECT_EQ(small.pageCount(), 1);
    const QRectF placed = small.placedImageRect();
    EXPECT_NEAR(placed.width(), 200.0, 2.0);
    EXPECT_NEAR(placed.height(), 100.0, 2.0);
    const double areaBottom = page.bottom() - small.footerHeight() - 1.0;
    EXPECT_NEAR(placed.center().x(), page.center().x(), 1.5);
    EXPECT_NEAR(placed.center().y(), (page.top() + small.titleHeight() + areaBottom) / 2.0, 1.5);

    // Without a physical size there is no actual size to tile.
    f.open(200, 100, 0.0, 0.0);
    ImageActualSizePrintView unknown(&f.window, 1, 1);
    EXPECT_EQ(unknown.pageCount(), 0);
    EXPECT_FALSE(ImagePrintPreview::canPrintActualSize(&f.window));
}

TEST(ImagePrintLayout, FittedPageFollowsThePaper)
{
    Printing f;
    struct Case { const char* name; QPageSize paper; int dpi; int title, footer; };
    const Case cases[] = {
        {"A4", QPageSize(QPageSize::A4), 600, 12, 10},
        {"13 x 19", QPageSize(QSizeF(13, 19), QPageSize::Inch), 100, 16, 14},
        {"label", QPageSize(QSizeF(4, 6), QPageSize::Inch), 300, 8, 6},
    };
    f.open(300, 100, 3.0, 1.0);
    for (const Case& c : cases) {
        f.window.setPaper(c.paper, c.dpi);
        ImageNormalPrintView view(&f.window, 1, 1);
        EXPECT_EQ(view.titleFont().pointSize(), c.title) << c.name;
        EXPECT_EQ(view.footerFont().pointSize(), c.footer) << c.name;
        EXPECT_EQ(view.titleFont().family(), QStringLiteral("Arial")) << c.name;
        // Three times wider than high on portrait paper: fitted by width, centred vertically.
        const QRectF page = view.printerHolder().pageRect();
        // The page scene is the printable area.
        EXPECT_EQ(view.sceneRect(), page) << c.name;
        const QRectF placed = view.placedImageRect();
        EXPECT_NEAR(placed.left(), page.left() + 1.0, 0.5) << c.name;
        EXPECT_NEAR(placed.width(), page.width() - 2.0, 1.0) << c.name;
        EXPECT_NEAR(placed.height(), placed.width() / 3.0, 1.0) << c.name;
        const double areaTop = page.top() + view.titleHeight();
        const double areaBottom = page.bottom() - view.footerHeight() - 1.0;
        EXPECT_NEAR(placed.center().y(), (areaTop + areaBottom) / 2.0, 1.5) << c.name;
        // The title is the document name, centred; the footer sits at the bottom.
        EXPECT_EQ(textStarting(view, "gel"), QStringLiteral("gel")) << c.name;
        EXPECT_EQ(textStarting(view, "Page "), QStringLiteral("Page 1 of 1")) << c.name;
        EXPECT_FALSE(textStarting(view, "Printed: ").isEmpty()) << c.name;
        // A document never saved has no folder to show.
        EXPECT_TRUE(textStarting(view, "Location: ").isEmpty()) << c.name;
    }
    f.document->setFilePath(QStringLiteral("/lab/gels/gel.scn"));
    ImageNormalPrintView saved(&f.window, 1, 1);
    EXPECT_EQ(textStarting(saved, "Location: "), QStringLiteral("Location: /lab/gels"));
}

TEST(ImagePrintLayout, AnImageLargerThanTheItemCapIsStillPlaced)
{
    Printing f;
    f.window.setPaper(QPageSize(QPageSize::Letter), 100);
    // 30,000,000 pixels: the image item holds it at less than its own resolution.
    f.open(6000, 5000, 6.0, 5.0);
    SceneRendering::resetLargestPicturePixels();
    for (bool actualSize : {false, true}) {
        std::unique_ptr<ImagePrintView> view(ImagePrintPreview::createView(&f.window, actualSize, 1, 1));
        const QRectF placed = view->placedImageRect();
        EXPECT_NEAR(placed.width() / placed.height(), 6.0 / 5.0, 0.01) << actualSize;
        EXPECT_GT(placed.width(), 500.0) << actualSize;
    }
    EXPECT_GT(SceneRendering::largestPicturePixels(), 0);
    EXPECT_LE(SceneRendering::largestPicturePixels(), SceneRendering::kMaxRenderedPixels);
}

// The frames drawn on the page, measured in device pixels across their left
// edge as the page is printed (one printer pixel per page unit) and as a
// preview zoomed in eight times shows it: a hairline stays one pixel, the
// 1.0 line of frame style 2 grows with the scale.
TEST(ImagePrintLayout, FrameLinesAtThePrintScaleAndZoomedIn)
{
    Printing f;
    f.window.setPaper(QPageSize(QPageSize::Letter), 100);
    f.open(300, 100, 3.0, 1.0);
    // Dark pixels on the row through `edge` of the page drawn `zoom` times larger.
    const auto lineWidth = [](const PrintView& view, QPointF edge, int zoom) {
        for (QGraphicsItem* item : view.scene()->items()) {
            if (item->type() == QGraphicsPixmapItem::Type)
                item->setVisible(false);
        }
        const QRectF source(edge - QPointF(6.0, 6.0), QSizeF(12.0, 12.0));
        QImage picture(12 * zoom, 12 * zoom, QImage::Format_RGB32);
        picture.fill(Qt::white);
        QPainter painter(&picture);
        view.scene()->render(&painter, QRectF(picture.rect()), source);
        painter.end();
        int dark = 0;
        for (int x = 0; x < picture.width(); ++x)
            dark += qGray(picture.pixel(x, picture.height() / 2)) < 128;
        return dark;
    };
    struct Case
    {
        const char* frame;
        int frameStyle;
        bool pageOutline;
        int atPrint, zoomed;
    };
    const Case cases[] = {
        {"image frame, style 1", 1, false, 1, 1},
        {"image frame, style 2", 2, false, 1, 8},
        {"paper outline of the preview", 0, true, 1, 1},
    };
    for (const Case& c : cases) {
        ImageNormalPrintView view(&f.window, 1, c.frameStyle);
        const QRectF rect = c.pageOutline ? view.printerHolder().paperRect() : view.placedImageRect();
        ASSERT_FALSE(rect.isEmpty()) << c.frame;
        const QPointF edge(rect.left(), rect.center().y());
        EXPECT_EQ(lineWidth(view, edge, 1), c.atPrint) << c.frame;
        EXPECT_NEAR(lineWidth(view, edge, 8), c.zoomed, c.zoomed / 8) << c.frame;
    }
}

TEST(ImagePrintJob, APrinterInErrorOrNoPrinterAtAllStopsBeforeAnyPage)
{
    struct Case
    {
        bool anyPrinter;
        QString told;
    };
    const Case cases[] = {{true, QStringLiteral("Unable to print to printer [")},
                          {false, QStringLiteral("No printer is configured.")}};
    for (const Case& c : cases) {
        Printing f;
        TestPrinterSystem system(c.anyPrinter);
        OstrelNative::setPrinterSystem(&system);
        f.window.setPaper(QPageSize(QPageSize::Letter), 100);
        f.window.printer()->setOutputFormat(QPrinter::NativeFormat);
        f.window.printer()->setOutputFileName(QString());
        f.open(300, 100, 3.0, 1.0);
        ImageNormalPrintView view(&f.window, 0, 1);
        EXPECT_EQ(view.print(), PrintView::Stopped);
        OstrelNative::setPrinterSystem(nullptr);
        ASSERT_EQ(f.dialogs.messages().size(), 1);
        EXPECT_EQ(f.dialogs.messages().first().title, QStringLiteral("Print Error"));
        EXPECT_TRUE(f.dialogs.lastText().startsWith(c.told)) << f.dialogs.lastText().toStdString();
        EXPECT_EQ(f.window.printer()->printerState(), QPrinter::Idle);
    }
}

// However it is left, the preview opens again where it was: Esc ends it
// without a close event; closing it (a Close command, Alt+F4) and its close
// box, through the window system, send one.
TEST(PrintPreviewWindow, OpensWhereItWasLeftHoweverItClosed)
{
    Printing f;
    f.window.setPaper(QPageSize(QPageSize::Letter), 100);
    f.open(1000, 150, 7.98 * 2.5, 3.0);
    const struct
    {
        const char* how;
        std::function<void(QDialog&)> leave;
        QRect leftAt;
    } ways[] = {
        {"Esc", [](QDialog& preview) { QTest::keyClick(&preview, Qt::Key_Escape); }, QRect(40, 30, 520, 410)},
        {"Close", [](QDialog& preview) { preview.close(); }, QRect(60, 50, 540, 420)},
        {"close box", [](QDialog& preview) { preview.windowHandle()->close(); }, QRect(80, 70, 560, 430)},
    };
    for (const auto& w : ways) {
        {
            ImagePrintPreview preview(&f.window, false);
            preview.show();
            preview.move(w.leftAt.topLeft());
            preview.resize(w.leftAt.size());
            w.leave(preview);
            EXPECT_FALSE(preview.isVisible()) << w.how;
        }
        EXPECT_EQ(FKSettings().printPreviewGeometry(), w.leftAt) << w.how;
        ImagePrintPreview again(&f.window, false);
        again.show();
        EXPECT_EQ(QRect(again.pos(), again.size()), w.leftAt) << w.how;
        again.close();
    }
}

TEST(PrintPreviewWindow, OpensWhereItWasClosedAndPagesThroughTheView)
{
    Printing f;
    f.window.setPaper(QPageSize(QPageSize::Letter), 100);
    f.open(1000, 150, 7.98 * 2.5, 3.0);
    QList<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens << screen->availableGeometry();
    QRect closedAt;
    {
        ImagePrintPreview preview(&f.window, true);
        preview.show();
        // (200, 100), 800 x 600, as far as the test's screen holds it; made
        // smaller once its frame is known where the frame would not lie whole
        // (the preview lies whole on the screen, frame included).
        const QRect placed = PrintPreview::placedGeometry(QRect(200, 100, 800, 600), screens);
        EXPECT_EQ(preview.pos(), placed.topLeft());
        EXPECT_TRUE(placed.contains(QRect(preview.pos(), preview.size())));
        EXPECT_TRUE(std::any_of(screens.cbegin(), screens.cend(),
                                [&preview](const QRect& screen) { return screen.contains(preview.frameGeometry()); }));
        EXPECT_EQ(preview.windowTitle(), QStringLiteral("Image Print Preview: gel"));
        // A title bar to move it by and a close button, without minimize or maximize.
        const Qt::WindowFlags flags = preview.windowFlags();
        for (const Qt::WindowType hint : {Qt::WindowTitleHint, Qt::WindowSystemMenuHint, Qt::WindowCloseButtonHint})
            EXPECT_TRUE(flags.testFlag(hint)) << hint;
        EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
        ASSERT_EQ(preview.view()->pageCount(), 3);
        struct State { const char* step; int page; bool back, forward; };
        const auto check = [&preview](const State& s) {
            EXPECT_EQ(preview.view()->currentPage(), s.page) << s.step;
            EXPECT_EQ(preview.action("First Page")->isEnabled(), s.back) << s.step;
            EXPECT_EQ(preview.action("Previous Page")->isEnabled(), s.back) << s.step;
            EXPECT_EQ(preview.action("Next Page")->isEnabled(), s.forward) << s.step;
            EXPECT_EQ(preview.action("Last Page")->isEnabled(), s.forward) << s.step;
        };
        check({"opened", 1, false, true});
        preview.action("Next Page")->trigger();
        check({"next", 2, true, true});
        preview.action("Last Page")->trigger();
        check({"last", 3, true, false});
        preview.action("First Page")->trigger();
        check({"first", 1, false, true});

        const double scale = preview.view()->transform().m11();
        // The page takes 80 % of the window where it fits.
        const QRectF paper = preview.view()->sceneRect();
        EXPECT_NEAR(scale, std::min(0.8 * preview.width() / paper.width(), 0.8 * preview.height() / paper.height()),
                    1e-9);
        preview.action("Zoom In")->trigger();
        preview.action("Zoom Out")->trigger();
        EXPECT_NEAR(preview.view()->transform().m11() / scale, 1.00005, 1e-9);

        // Fitted again: one page, no paging; its printable area at 80 % of the window.
        preview.action("Actual Size")->trigger();
        EXPECT_EQ(preview.view()->pageCount(), 1);
        for (const char* name : {"First Page", "Previous Page", "Next Page", "Last Page"})
            EXPECT_FALSE(preview.action(name)->isEnabled()) << name;
        const QRectF printable = preview.view()->sceneRect();
        EXPECT_LT(printable.width(), paper.width());
        EXPECT_NEAR(preview.view()->transform().m11(),
                    std::min(0.8 * preview.width() / printable.width(), 0.8 * preview.height() / printable.height()),
                    1e-9);

        preview.move(30, 20);
        preview.resize(500, 400);
        closedAt = QRect(preview.pos(), preview.size());
        preview.close();
    }
    EXPECT_EQ(closedAt, QRect(30, 20, 500, 400));
    EXPECT_EQ(FKSettings().printPreviewGeometry(), closedAt);
    {
        ImagePrintPreview preview(&f.window, false);
        preview.show();
        EXPECT_EQ(QRect(preview.pos(), preview.size()), closedAt);
        preview.move(10, 10);
        QTest::keyClick(&preview, Qt::Key_Escape);
        EXPECT_FALSE(preview.isVisible());
    }
    // Left with Esc too, it keeps the place where it was left.
    EXPECT_EQ(FKSettings().printPreviewGeometry(), QRect(QPoint(10, 10), closedAt.size()));

    // A geometry from a screen that is gone comes back onto the screen.
    const QRect screen(0, 0, 1366, 768);
    EXPECT_EQ(PrintPreview::placedGeometry(QRect(3000, 2000, 800, 600), {screen}), QRect(566, 168, 800, 600));
    EXPECT_EQ(PrintPreview::placedGeometry(QRect(100, -50, 2000, 900), {screen}), QRect(0, 0, 1366, 768));
    EXPECT_EQ(PrintPreview::placedGeometry(QRect(), {screen}), QRect(200, 100, 800, 600));

    // The frame, title bar included, lies in the work area and off the main
    // window's title bar: the place is the frame's corner, the size the
    // client area's. At 150 % (1280 x 720) it moves up; at 125 % (1024 x 640)
    // it would cover the main window's buttons and is shortened below them.
    const QMargins frame(4, 26, 4, 4);
    const struct
    {
        QRect work, mainTitleBar, expected;
    } scaled[] = {
        {QRect(0, 0, 1280, 720), QRect(46, 10, 1188, 26), QRect(200, 90, 800, 600)},
        {QRect(0, 0, 1024, 640), QRect(46, 10, 932, 26), QRect(200, 36, 800, 574)},
        {QRect(0, 0, 1024, 640), QRect(), QRect(200, 10, 800, 600)},
    };
    for (const auto& c : scaled)
        EXPECT_EQ(PrintPreview::placedGeometry(QRect(), {c.work}, frame, c.mainTitleBar), c.expected) << c.work.width();

    // A stored place that lies whole on a screen's work area is taken as
    // stored, over the main window's title bar too and on a second screen;
    // only one that is not whole on any is moved, and then clear of that bar.
    const QRect laptop(0, 0, 1024, 640), beside(1024, 0, 1920, 1080), mainTitleBar(46, 10, 932, 26);
    const struct
    {
        QRect stored, expected;
    } stored[] = {
        {QRect(100, 0, 800, 600), QRect(100, 0, 800, 600)},
        {QRect(1100, 0, 800, 600), QRect(1100, 0, 800, 600)},
        {QRect(2500, 600, 800, 600), QRect(2136, 450, 800, 600)},
        {QRect(100, 20, 800, 600), QRect(100, 36, 800, 574)},
    };
    for (const auto& c : stored)
        EXPECT_EQ(PrintPreview::placedGeometry(c.stored, {laptop, beside}, frame, mainTitleBar), c.expected)
            << c.stored.x() << "," << c.stored.y();
}
