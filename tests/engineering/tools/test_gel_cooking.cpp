// The gel cooking dialog over a list of TIFF files: rectangles, curves, the
// volume report and the difference histogram.
#include "../TypedFields.h"
#include "DeviceLineWidth.h"
#include "ScriptedDialogs.h"
#include "TemporaryHome.h"

#include "TIFFImageWriter.h"
#include "document/ScanDataItem.h"
#include "document/ScanImage.h"
#include "results/Plot.h"
#include "results/PlotDialog.h"
#include "settings/FKSettings.h"
#include "tools/CookingDialog.h"
#include "tools/CookingHandler.h"
#include "tools/DiffDialog.h"
#include "tools/HistogramItem.h"
#include "views/GraphicsRectItem.h"
#include "views/ImageZoomViewWidget.h"

#include "image/RawImage.h"

#include <QApplication>
#include <QFile>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <functional>

namespace {

using PixelFunction = std::function<uint16_t(int, int)>;

// Members are constructed in this order and destroyed in reverse, so the home, the scripted
// dialogs and the folder exist before the cooking dialog and outlive it. The defaults are written
// in the constructor body, after all four are built.
struct CookingFixture
{
    TemporaryHome home;
    ScriptedDialogs dialogs;
    QTemporaryDir dir;
    CookingDialog dialog{nullptr};

    CookingFixture() { FKSettings().initDefaults(); }

    QString writeImage(const QString& name, int width, int height, const PixelFunction& value,
                       uint16_t maxValue = 65535)
    {
        // The pixels are filled through a claim in its own block, so it has ended by the time the
        // writer reads the image. The file keeps the values unscaled, whatever maxValue says.
        OstrelNative::RawImage image(OstrelNative::ImageSize{width, height}, maxValue);
        {
            OstrelNative::RawImageClaim claim(image);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    claim.row(y)[x] = value(x, y);
        }
        const QString path = dir.filePath(name + QStringLiteral(".tif"));
        writeTiffScanImage(image, path);
        return path;
    }

    // Lists the files in the order given (the file dialog hands the last one first).
    void add(QStringList paths)
    {
        // Undoes the rotation in advance: a, b, c is passed as c, a, b and is listed as a, b, c.
        // The size test also keeps takeLast() away from an empty list. The list is a copy, so the
        // caller's order stays as it was.
        if (paths.size() > 1)
            paths.prepend(paths.takeLast());
        dialogs.choose(paths);
        dialog.on_addButton_clicked();
    }

    // Takes image coordinates and returns the new rectangle, or null if the dialog refused to make
    // one. Refusal is seen from the unchanged number of rectangles.
    GraphicsRectItem* rectangle(const QRect& area)
    {
        const int before = dialog.rectangles().size();
        dialog.onRectDefined(area, false);
        const QList<GraphicsRectItem*> all = dialog.rectangles();
        if (all.size() == before)
            return nullptr;
        // The new rectangle is recognised by being selected, so this relies on the dialog leaving
        // no older one selected.
        for (GraphicsRectItem* item : all) {
            if (item->isSelected())
                return item;
        }
        return nullptr;
    }
};

// A file that ends in a newline gives one extra empty string at the end, which the expected line
// counts include. A file that cannot be opened gives an empty list, so the size assertions fail
// before any line is indexed.
QStringList readLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(file.readAll()).split(QLatin1Char('\n'));
}

// 300 inside the 4 x 5 rectangle at (5, 6), 100 inside the 6 x 6 one at (20, 10), 50 elsewhere.
uint16_t gel(int x, int y)
{
    // Upper limits are exclusive: columns 5 to 8 and rows 6 to 10, 20 pixels in all.
    if (x >= 5 && x < 9 && y >= 6 && y < 11)
        return 300;
    if (x >= 20 && x < 26 && y >= 10 && y < 16)
        return 100;
    return 50;
}

// Writes the report twice to the same file, then checks the curves over the four images. All
// images are the same, so every block and every point of a curve must agree.
TEST(GelCooking, VolumeReportBlocksAppendAndCurvesFollowTheSeries)
{
    CookingFixture f;
    QStringList paths;
    for (int i = 1; i <= 4; ++i)
        paths << f.writeImage(QStringLiteral("gel%1").arg(i), 40, 30, gel);
    f.add(paths);
    ASSERT_EQ(f.dialog.rowCount(), 4);
    EXPECT_EQ(f.dialog.listWidget()->item(0)->text(), paths[0]);

    // The background is drawn first: it still comes last in every block.
    GraphicsRectItem* background = f.rectangle(QRect(20, 10, 6, 6));
    ASSERT_NE(background, nullptr);
    // The answer is queued before the double click, because the double click is what asks for the
    // type.
    f.dialogs.chooseItem(QStringLiteral("Background"));
    f.dialog.onGraphicsItemDoubleClicked(background);
    EXPECT_EQ(background->label(), QStringLiteral("B1"));
    GraphicsRectItem* unknown = f.rectangle(QRect(5, 6, 4, 5));
    ASSERT_NE(unknown, nullptr);
    // Numbered 2 although it is the first unknown: it is the second rectangle drawn. It is renamed
    // next so that the report and the curves carry U1.
    EXPECT_EQ(unknown->label(), QStringLiteral("U2"));
    unknown->setLabel(QStringLiteral("U1"));

    const QString report = f.dir.filePath(QStringLiteral("report.txt"));
    f.dialogs.choose(report);
    f.dialog.on_reportButton_clicked();
    QStringList lines = readLines(report);
    // Volume is 20 pixels x 300 = 6000. The adjusted volume takes off the background mean for each
    // pixel: 6000 - 20 x 100 = 4000.
    const QString u1 = QStringLiteral("U1\tUnknown\t6000.000000\t4000.000000\t20\t300.000000\t0.000000\t");
    // 36 pixels x 100 = 3600, and taking off its own mean leaves 0.
    const QString b1 = QStringLiteral("B1\tBackground\t3600.000000\t0.000000\t36\t100.000000\t0.000000\t");
    // A block has five lines: image, header, two rectangles and a blank one. The last newline adds
    // one more empty string.
    ASSERT_EQ(lines.size(), 4 * 5 + 1);
    for (int block = 0; block < 4; ++block) {
        EXPECT_EQ(lines[block * 5], QStringLiteral("Image: \tgel%1").arg(block + 1));
        EXPECT_EQ(lines[block * 5 + 1],
                  QStringLiteral("Name\tType\tVolume\tAdj. Volume\tArea (pixel)\tMean Value\tStd. Deviation\t"));
        EXPECT_EQ(lines[block * 5 + 2], u1);
        EXPECT_EQ(lines[block * 5 + 3], b1);
        EXPECT_EQ(lines[block * 5 + 4], QString());
    }
    f.dialogs.choose(report);
    f.dialog.on_reportButton_clicked();
    lines = readLines(report);
    ASSERT_EQ(lines.size(), 8 * 5 + 1);
    EXPECT_EQ(lines[22], u1);
    EXPECT_EQ(lines[37], u1);

    f.dialog.on_curveButton_clicked();
    ASSERT_NE(f.dialog.plotDialog(), nullptr);
    // Keyed by title, and a QMap sorts its keys, so the comparison below does not depend on the
    // order in which the curves were added.
    QMap<QString, QVector<QPointF>> curves;
    for (QwtPlotCurve* curve : f.dialog.plotDialog()->plot()->curves()) {
        QVector<QPointF> points;
        for (size_t i = 0; i < curve->dataSize(); ++i)
            points.append(curve->sample(int(i)));
        curves[curve->title().text()] = points;
    }
    // U1 is its adjusted volume over the background mean, 4000 / 100 = 40; B1 is its plain volume
    // over the same mean, 3600 / 100 = 36. The background is uniform, so its deviation is 0.
    const QMap<QString, double> expected{{"U1", 40.0}, {"B1", 36.0}, {"B StdDev", 0.0}};
    ASSERT_EQ(curves.keys(), expected.keys());
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        const QVector<QPointF>& points = curves[it.key()];
        ASSERT_EQ(points.size(), 4) << it.key().toStdString();
        for (int i = 0; i < 4; ++i) {
            // The horizontal axis counts images from 1, while rows count from 0.
            EXPECT_EQ(points[i].x(), i + 1);
            EXPECT_DOUBLE_EQ(points[i].y(), it.value()) << it.key().toStdString();
        }
    }
}

TEST(GelCooking, RectanglesPastTheImageEdgesCountOnlyImagePixels)
{
    CookingFixture f;
    f.add({f.writeImage(QStringLiteral("a"), 40, 30, [](int x, int) { return uint16_t(x); })});
    // The dialog is shown and its events are processed first, because the mapping between view and
    // scene used below depends on the final size of the view.
    f.dialog.resize(800, 600);
    f.dialog.show();
    QApplication::processEvents();
    ImageZoomViewWidget* view = f.dialog.view();

    // A drag from inside the image to past its right and bottom edges keeps
    // the size the user dragged.
    const QRect band = view->mapFromScene(QRectF(30, 20, 30, 30)).boundingRect();
    // Goes through the handler's signal with view coordinates, as a drag does, where rectangle()
    // passes image coordinates directly. Mapping to whole view pixels and back can shift the
    // edges, hence the tolerances below.
    emit f.dialog.handler()->rectDefined(band);
    QList<GraphicsRectItem*> items = f.dialog.rectangles();
    ASSERT_EQ(items.size(), 1);
    const QRect area = f.dialog.rectangleOf(items[0]);
    EXPECT_NEAR(area.left(), 30, 1);
    EXPECT_NEAR(area.top(), 20, 1);
    EXPECT_NEAR(area.width(), 30, 2);
    EXPECT_NEAR(area.height(), 30, 2);
    EXPECT_GT(area.right(), 39);
    EXPECT_GT(area.bottom(), 29);
    // Its sums count only the pixels on the image: columns 30..39 of rows 20..29.
    {
        // One sum per listed image, so a single value here.
        std::vector<double> whole;
        ASSERT_TRUE(f.dialog.measureSeries(items[0], whole, nullptr));
        ASSERT_EQ(whole.size(), 1u);
        // Computed from the rectangle actually made, since its left or top edge may be one pixel
        // off. With left 30 and top 20 the columns add up to 345, times 10 rows gives 3450.
        const int left = std::max(area.left(), 0), top = std::max(area.top(), 0);
        double expected = 0;
        for (int x = left; x <= 39; ++x)
            expected += double(x) * (29 - top + 1);
        EXPECT_EQ(whole[0], expected);
    }

    // Moved half off the image afterwards: only the pixels on it are summed.
    items[0]->setPos(38, 28);
    const QRect moved = f.dialog.rectangleOf(items[0]);
    std::vector<double> sums;
    ASSERT_TRUE(f.dialog.measureSeries(items[0], sums, nullptr));
    ASSERT_EQ(sums.size(), 1u);
    // Only columns 38 and 39 of rows 28 and 29 remain. Each pixel holds its column number, so the
    // sum is 154.
    EXPECT_EQ(sums[0], 2.0 * (38 + 39)) << moved.width() << "x" << moved.height();
    const OstrelNative::RawImage& image = *f.dialog.documentAt(0)->channelImage(0)->rawImage();
    QString row;
    QTextStream stream(&row);
    f.dialog.writeReportRow(stream, items[0], image, 0.0);
    stream.flush();
    const QStringList fields = row.split(QLatin1Char('\t'));
    // The fields follow the report header, so 4 is the area and 5 the mean. The area is the number
    // of pixels on the image, not the size of the rectangle, and 154 / 4 = 38.5.
    EXPECT_EQ(fields[4], QStringLiteral("4"));
    EXPECT_EQ(fields[5], QStringLiteral("38.500000"));
}

TEST(GelCooking, RectangleOutlinesStayOneDevicePixelAtEveryZoom)
{
    CookingFixture f;
    f.add({f.writeImage(QStringLiteral("ramp"), 200, 150, [](int x, int y) { return uint16_t(100 + x + y); })});
    f.dialog.resize(800, 600);
    f.dialog.show();
    QApplication::processEvents();
    GraphicsRectItem* item = f.rectangle(QRect(40, 30, 120, 90));
    ASSERT_NE(item, nullptr);
    // Selected (red outline and handles, as a new rectangle is) and not.
    for (bool selected : {true, false}) {
        item->setSelected(selected);
        // Measured 60 to the right of the top left corner, halfway along the 120 wide top edge and
        // away from the corners. A line that grew with the view would be 8 pixels wide at zoom 8.
        for (double zoom : {1.0, 8.0})
            EXPECT_EQ(LumistoTest::deviceLineWidth(*f.dialog.view(), *item, zoom, item->pos() + QPointF(60.0, 0.0),
                                                   Qt::Horizontal, Qt::red),
                      1)
                << "selected " << selected << ", zoom " << zoom;
    }
}

TEST(GelCooking, ListRectanglesAndReadOut)
{
    CookingFixture f;
    const QString a = f.writeImage(QStringLiteral("A"), 100, 100, [](int x, int y) { return uint16_t(x + y); });
    // The reader refuses blank images: one pixel stands out.
    const QString b = f.writeImage(QStringLiteral("B"), 100, 100, [](int x, int y) { return uint16_t(x || y ? 10 : 4097); });
    const QString c = f.writeImage(QStringLiteral("C"), 100, 100, [](int x, int y) { return uint16_t(x || y ? 10 : 3000); });
    // Passed straight to the file dialog, without the reordering in add(), so the rotation itself
    // shows: the first file chosen is listed last.
    f.dialogs.choose(QStringList{a, b, c});
    f.dialog.on_addButton_clicked();
    QStringList listed;
    for (int row = 0; row < f.dialog.rowCount(); ++row)
        listed << f.dialog.listWidget()->item(row)->text();
    EXPECT_EQ(listed, QStringList({b, c, a}));
    EXPECT_EQ(f.dialog.currentRow(), 0);
    ASSERT_TRUE(f.dialogs.messages().isEmpty()) << f.dialogs.lastText().toStdString();
    // Both files were written with the same maximum, so the range follows from the pixels: 4097
    // does not fit below 4096 and gives 65535, while 3000 fits and gives 4096.
    EXPECT_EQ(f.dialog.documentAt(0)->channelImage(0)->rawImage()->maxValue(), 65535);
    EXPECT_EQ(f.dialog.documentAt(1)->channelImage(0)->rawImage()->maxValue(), 4096);

    // Read-out at the truncated position, empty outside.
    f.dialog.showRow(2);
    auto* intensity = f.dialog.findChild<QLabel*>(QStringLiteral("intensityLabel"));
    // Truncated to (3, 2), which holds 5; rounding to (4, 2) would show 6.
    f.dialog.onMouseMoved(3.7f, 2.2f);
    EXPECT_EQ(intensity->text(), QStringLiteral("5"));
    // Columns end at 99, so this position is off the image and the label must be cleared, not left
    // at the old value.
    f.dialog.onMouseMoved(100.5f, 2.0f);
    EXPECT_EQ(intensity->text(), QString());

    // Too small rectangles are not made; Ctrl+D copies right by the top, down by the left (at most 20).
    EXPECT_EQ(f.rectangle(QRect(0, 0, 2, 10)), nullptr);
    GraphicsRectItem* first = f.rectangle(QRect(5, 50, 10, 10));
    ASSERT_NE(first, nullptr);
    QKeyEvent ctrlD(QEvent::KeyPress, Qt::Key_D, Qt::ControlModifier);
    EXPECT_TRUE(f.dialog.handler()->keyPressEvent(&ctrlD));
    ASSERT_EQ(f.dialog.rectangles().size(), 2);
    // Picks whichever of the two is not the first, so the order of the list does not matter.
    GraphicsRectItem* copy = f.dialog.rectangles().first() == first ? f.dialog.rectangles().last()
                                                                     : f.dialog.rectangles().first();
    // The offsets are crossed: right by min(50, 20) = 20 gives 25, and down by min(5, 20) = 5
    // gives 55.
    EXPECT_EQ(f.dialog.rectangleOf(copy), QRect(25, 55, 10, 10));

    // Re-typing to Background numbers after the largest background.
    first->setLabel(QStringLiteral("B1"));
    copy->setLabel(QStringLiteral("B3"));
    GraphicsRectItem* third = f.rectangle(QRect(60, 60, 5, 5));
    third->setLabel(QStringLiteral("U4"));
    f.dialogs.chooseItem(QStringLiteral("Background"));
    f.dialog.onGraphicsItemDoubleClicked(third);
    EXPECT_EQ(third->label(), QStringLiteral("B4"));
    // Choosing Background for a rectangle that already is one must not number it again. Its
    // current type, index 1, is what the list proposes.
    f.dialogs.chooseItem(QStringLiteral("Background"));
    f.dialog.onGraphicsItemDoubleClicked(third);
    EXPECT_EQ(third->label(), QStringLiteral("B4"));
    EXPECT_EQ(f.dialogs.itemProposals().last(), 1);

    // Delete removes the selected rectangles.
    f.dialog.view()->scene()->clearSelection();
    third->setSelected(true);
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    EXPECT_TRUE(f.dialog.handler()->keyPressEvent(&del));
    EXPECT_EQ(f.dialog.rectangles().size(), 2);
}

// ---- Difference histogram

TEST(DiffHistogram, ProposedThresholds)
{
    struct Case
    {
        const char* name;
        std::array<int, DiffDialog::kBins> counts;
        float threshold;
    };
    // The braces set every bin to zero; without them the counts would be indeterminate.
    std::array<int, DiffDialog::kBins> peak{};
    peak[50] = 30000;
    std::array<int, DiffDialog::kBins> smallPeak{};
    smallPeak[50] = 10000;
    std::array<int, DiffDialog::kBins> empty{};
    // Bins are 0.01 wide and start at -0.5, and the proposal lies 0.02 below the edge where the
    // walk ends. Stopping after bin 50 gives 0.51 - 0.5 - 0.02 = -0.01; running through all 100
    // gives 0.48.
    const Case cases[] = {
        {"a well-filled peak stops the walk after it", peak, 51 * 0.01f - 0.5f - 0.02f},
        {"a thin peak never stops it", smallPeak, 100 * 0.01f - 0.5f - 0.02f},
        {"empty bins never stop it", empty, 100 * 0.01f - 0.5f - 0.02f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(DiffDialog::proposeThreshold(c.counts), c.threshold, 1e-6) << c.name;
}

TEST(DiffHistogram, DarkerLaterImageFiltersByThresholdAndPairsMayChangeSize)
{
    CookingFixture f;
    // A checkerboard of two levels, and the same 20 % darker.
    const auto earlier = [](int x, int y) { return uint16_t((x + y) % 2 ? 1500 : 1000); };
    const auto later = [](int x, int y) { return uint16_t((x + y) % 2 ? 1200 : 800); };
    // Three pairs of equal size in rows 0 to 5: 20 x 20, 30 x 30 and 8 x 8. The dialog opens on
    // the first pair.
    f.add({f.writeImage(QStringLiteral("a"), 20, 20, earlier), f.writeImage(QStringLiteral("b"), 20, 20, later),
           f.writeImage(QStringLiteral("c"), 30, 30, earlier), f.writeImage(QStringLiteral("d"), 30, 30, later),
           f.writeImage(QStringLiteral("e"), 8, 8, earlier), f.writeImage(QStringLiteral("g"), 8, 8, later)});
    ASSERT_EQ(f.dialog.rowCount(), 6);
    DiffDialog diff(&f.dialog, nullptr, &f.dialog);
    ASSERT_EQ(diff.differences().size(), 400u);
    // The difference is relative to the earlier image: (1000 - 800) / 1000 and (1500 - 1200) /
    // 1500 are both 0.2.
    for (float d : diff.differences())
        ASSERT_NEAR(d, 0.2f, 1e-6f);
    // A difference of 0.2 falls into bin (0.2 + 0.5) / 0.01 = 70, together with all other pixels.
    EXPECT_EQ(diff.histogram()->data().at(70).value, 400);
    ASSERT_NE(diff.result(), nullptr);
    EXPECT_EQ(f.dialog.currentDocument(), diff.result());

    struct Case
    {
        const char* threshold;
        int zeros;
    };
    // Pixels whose drop exceeds the threshold become zero. The case that zeroes everything comes
    // first, so the second one passes only if each filtering starts again from the unfiltered
    // pixels.
    for (const Case& c : {Case{"0.1", 400}, Case{"0.25", 0}}) {
        diff.thresholdEdit()->setText(QString::fromLatin1(c.threshold));
        diff.onFilter();
        // Copies the pixels out, so the claim ends with the lambda and is not held when the next
        // onFilter() runs.
        const std::vector<uint16_t> pixels = [&] {
            OstrelNative::RawImageConstClaim claim(*diff.result()->channelImage(0)->rawImage());
            return std::vector<uint16_t>(claim.data(), claim.data() + claim.pixelCount());
        }();
        EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0), c.zeros) << c.threshold;
    }

    // The next pair is larger: the buffers follow it.
    diff.onIndexChanged(3);
    EXPECT_EQ(diff.differences().size(), 900u);
    EXPECT_EQ(diff.result()->channelImage(0)->rawImage()->width(), 30);
    EXPECT_EQ(f.dialog.currentDocument(), diff.result());
    EXPECT_TRUE(f.dialogs.messages().isEmpty());

    // A pair of two sizes, and images the median cannot take, give "Error" boxes.
    diff.onIndexChanged(2);
    ASSERT_EQ(f.dialogs.messages().size(), 1);
    EXPECT_EQ(f.dialogs.messages().last().title, QStringLiteral("Error"));
    diff.onIndexChanged(5);
    ASSERT_EQ(f.dialogs.messages().size(), 2);
    EXPECT_EQ(f.dialogs.messages().last().title, QStringLiteral("Error"));
    EXPECT_NE(f.dialogs.lastText().indexOf(QStringLiteral("10")), -1) << f.dialogs.lastText().toStdString();
}

// The threshold typed as a user types it, then Filter: a 20 % drop everywhere
// is zeroed below a threshold of 0.2 and kept above it; a text the field does
// not take shows the proposal again and filters with it.
TEST(DiffHistogram, TypedThresholdIsTakenAsMeantOrShownAsKept)
{
    using namespace typedfields;
    CookingFixture f;
    const auto earlier = [](int x, int y) { return uint16_t((x + y) % 2 ? 1500 : 1000); };
    const auto later = [](int x, int y) { return uint16_t((x + y) % 2 ? 1200 : 800); };
    f.add({f.writeImage(QStringLiteral("a"), 20, 20, earlier), f.writeImage(QStringLiteral("b"), 20, 20, later)});
    DiffDialog diff(&f.dialog, nullptr, &f.dialog);
    diff.show();
    // Typed keys go to the active window, so the test cannot go on before this one has become
    // active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&diff));
    // Too few pixels for the walk to stop: the proposal is the last bin's edge.
    const QString proposal = QStringLiteral("0.480");
    ASSERT_EQ(diff.thresholdEdit()->text(), proposal);
    QPushButton* filter = nullptr;
    // The button is looked up by its caption, and the assertion below stops the test if no button
    // has it.
    for (QPushButton* button : diff.findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Filter"))
            filter = button;
    ASSERT_NE(filter, nullptr);
    for (const TypedCase& c : kDecimals) {
        double expected = 0.0;
        if (!desktopColumn(c, &expected))
            GTEST_SKIP() << "no column for " << QLocale().name().toStdString();
        SCOPED_TRACE(c.typed);
        // Restored in every round, so a refused text falls back to the proposal and not to the
        // text of the round before.
        diff.thresholdEdit()->setText(proposal);
        typeAndLeave(diff.thresholdEdit(), QString::fromLatin1(c.typed));
        EXPECT_EQ(diff.thresholdEdit()->text(), expected == kKept ? proposal : QString::fromLatin1(c.typed));
        filter->click();
        const double used = expected == kKept ? 0.48 : expected;
        const std::vector<uint16_t> pixels = [&] {
            OstrelNative::RawImageConstClaim claim(*diff.result()->channelImage(0)->rawImage());
            return std::vector<uint16_t>(claim.data(), claim.data() + claim.pixelCount());
        }();
        // The drop is 0.2 everywhere, so the outcome is all or nothing: the kept proposal 0.48
        // leaves every pixel, and a threshold below 0.2 zeroes all 400.
        EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0), used < 0.2 ? 400 : 0);
    }
    // The threshold is compared in single precision: a number beyond the
    // largest float is not taken.
    for (const char* typed : {"1e39", "-1e300"}) {
        SCOPED_TRACE(typed);
        diff.thresholdEdit()->setText(proposal);
        typeAndLeave(diff.thresholdEdit(), QString::fromLatin1(typed));
        EXPECT_EQ(diff.thresholdEdit()->text(), proposal);
    }
    diff.thresholdEdit()->setText(proposal);
    // Just inside the float range, whose limit is about 3.403e38, so this text is accepted. Every
    // drop lies above such a threshold, and all 400 pixels become zero.
    typeAndLeave(diff.thresholdEdit(), QStringLiteral("-3.4e38"));
    EXPECT_EQ(diff.thresholdEdit()->text(), QStringLiteral("-3.4e38"));
    filter->click();
    OstrelNative::RawImageConstClaim claim(*diff.result()->channelImage(0)->rawImage());
    EXPECT_EQ(std::count(claim.data(), claim.data() + claim.pixelCount(), 0), 400);
}

} // namespace
