// The general plot and its dialog: axes that take in every curve, the legend
// that hides curves, the text export that collects plots in one file, and the
// clipboard picture that must still show its grid on a white page.
#include "results/Plot.h"
#include "results/PlotDialog.h"

#include "settings/FKSettings.h"

#include "ScriptedDialogs.h"
#include "TemporaryHome.h"

#include <qwt_legend.h>
#include <qwt_legend_label.h>
#include <qwt_plot_grid.h>
#include <qwt_scale_div.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <cmath>

namespace {

// Tests call this straight after addCurve or clearCurves with no replot in between, so Plot has to
// bring its scale divisions up to date by itself before those calls return.
void expectAxis(const Plot& plot, int axis, double from, double to)
{
    const QwtScaleDiv& div = plot.axisScaleDiv(axis);
    EXPECT_DOUBLE_EQ(div.lowerBound(), from);
    EXPECT_DOUBLE_EQ(div.upperBound(), to);
}

// A file that cannot be opened is recorded as a failure but does not stop the test: the read then
// yields an empty string, which fails the caller's comparison as well.
QString readAll(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QString::fromUtf8(file.readAll());
}

// The longest unbroken run of pixels of one colour along the rows
// (or, with columns, down the columns) of the image.
int longestRun(const QImage& image, QRgb colour, bool columns)
{
    const int lines = columns ? image.width() : image.height();
    const int length = columns ? image.height() : image.width();
    int longest = 0;
    for (int line = 0; line < lines; ++line) {
        // The run starts again at 0 on each line, so pixels at the end of one row never join those
        // at the start of the next.
        int run = 0;
        for (int i = 0; i < length; ++i) {
            const QRgb pixel = columns ? image.pixel(line, i) : image.pixel(i, line);
            // Any other pixel sets the run back to 0, and the maximum is taken at every pixel so
            // that a run touching the image edge still counts. Match, match, other, match gives 1,
            // 2, 0, 1 and a longest run of 2.
            run = pixel == colour ? run + 1 : 0;
            longest = std::max(longest, run);
        }
    }
    return longest;
}

} // namespace

TEST(Plot, AxesTakeInEveryCurveAndTheInitialFrame)
{
    Plot plot;
    // The negative values widen both axes first. If clearCurves kept that range, the lower bounds
    // checked further down would be -3 and -2 instead of 1 and 0.
    plot.addCurve(Qt::red, {-3.0, 0.5}, {-2.0, 0.5}, "before", QwtPlotCurve::Lines, QwtSymbol::NoSymbol, false);
    plot.clearCurves();
    EXPECT_TRUE(plot.curves().isEmpty());

    // The frame 1 (x) and 0 to 1 (y) stays inside the range.
    plot.addCurve(Qt::red, {5.0, 10.0}, {2.0, 3.0}, "a", QwtPlotCurve::Lines, QwtSymbol::NoSymbol, false);
    // The curve's own x starts at 5 and its y at 2, so both lower bounds come from the initial
    // frame, and both upper bounds, 10 and 3, from the curve.
    expectAxis(plot, QwtPlot::xBottom, 1.0, 10.0);
    expectAxis(plot, QwtPlot::yLeft, 0.0, 3.0);

    // Headroom adds a tenth of the maximum for every curve added with it.
    plot.clearCurves();
    plot.addCurve(Qt::red, {1.0, 2.0}, {50.0, 100.0}, "a", QwtPlotCurve::Lines, QwtSymbol::Ellipse, true);
    plot.addCurve(Qt::blue, {1.0, 2.0}, {10.0, 20.0}, "b", QwtPlotCurve::Dots, QwtSymbol::Cross, true);
    // The first curve gives 100 + 10 = 110. The second reaches only 20, yet its headroom is taken
    // from the maximum so far: 110 + 11 = 121.
    EXPECT_DOUBLE_EQ(plot.yMaximum(), 121.0);
    expectAxis(plot, QwtPlot::yLeft, 0.0, 121.0);
    EXPECT_EQ(plot.curves().size(), 2);
}

TEST(Plot, LegendEntryHidesAndShowsItsCurve)
{
    Plot plot;
    plot.resize(500, 300);
    // The plot is shown before the click so that the legend label has been laid out and has a real
    // place to be clicked.
    plot.show();
    QwtPlotCurve* curve =
        plot.addCurve(Qt::red, {1.0, 2.0}, {1.0, 2.0}, "a", QwtPlotCurve::Lines, QwtSymbol::NoSymbol, false);
    EXPECT_TRUE(curve->isVisible());
    EXPECT_TRUE(plot.isLegendChecked(curve));

    auto* legend = qobject_cast<QwtLegend*>(plot.legend());
    ASSERT_NE(legend, nullptr);
    // The legend finds its widget through the item info of the curve, so the label belongs to this
    // curve and not merely to the first entry.
    auto* label = qobject_cast<QwtLegendLabel*>(legend->legendWidget(plot.itemToInfo(curve)));
    ASSERT_NE(label, nullptr);
    QTest::mouseClick(label, Qt::LeftButton);
    EXPECT_FALSE(curve->isVisible());
    EXPECT_FALSE(plot.isLegendChecked(curve));

    // The opposite direction: here code changes the curve, and the legend entry has to follow, as
    // the curve followed the entry above.
    plot.showCurve(curve, true);
    EXPECT_TRUE(curve->isVisible());
    EXPECT_TRUE(plot.isLegendChecked(curve));

    plot.showGrid(false);
    EXPECT_FALSE(plot.hasGrid());
    plot.showGrid(true);
    EXPECT_TRUE(plot.hasGrid());
}

TEST(PlotDialog, ExportAppendsTheCurvesAsTabSeparatedText)
{
    TemporaryHome home;
    ScriptedDialogs dialogs;
    PlotDialog dialog;
    Plot* plot = dialog.plot();
    // The values are picked for the rounding to two decimals: 3.126 becomes 3.13, 7.007 becomes
    // 7.01 and a third becomes 0.33. Both curves have three points, so every row is full.
    plot->addCurve(Qt::red, {1.0, 2.5, 3.126}, {10.0, -0.5, 7.007}, "Trace", QwtPlotCurve::Lines,
                   QwtSymbol::NoSymbol, false);
    plot->addCurve(Qt::blue, {0.0, 1.0, 2.0}, {1.0 / 3.0, 2.0 / 3.0, 100.0}, "Fit", QwtPlotCurve::Lines,
                   QwtSymbol::NoSymbol, false);

    const QString file = home.path("export/plot.txt");
    ASSERT_TRUE(QDir().mkpath(home.path("export")));
    // The answer is laid ready before the export that asks for it. Giving the same name twice
    // shows that the second export adds to the file instead of replacing it.
    dialogs.choose(file);
    dialog.onExport();
    dialogs.choose(file);
    dialog.onExport();
    EXPECT_TRUE(dialogs.messages().isEmpty());

    // Each curve takes two columns, x then y, but puts only one name in the heading line. Every
    // field ends in a tab, the last one too.
    const QString once = "Trace\tFit\t\n"
                         "1.00\t10.00\t0.00\t0.33\t\n"
                         "2.50\t-0.50\t1.00\t0.67\t\n"
                         "3.13\t7.01\t2.00\t100.00\t\n";
    EXPECT_EQ(readAll(file), once + once);
    // The folder is remembered, without the file name.
    EXPECT_EQ(FKSettings().diskLastSaveDir(), home.path("export"));

    // Cancelling writes nothing; a file that cannot be opened is reported.
    dialogs.choose(QStringList());
    dialog.onExport();
    EXPECT_EQ(readAll(file), once + once);
    // The parent folder does not exist, so opening fails with ENOENT, whose system text has to end
    // the message.
    dialogs.choose(home.path("missing/folder/plot.txt"));
    dialog.onExport();
    // The count covers the cancelled export too, which must not have reported anything. It is
    // asserted because the lines below read the first message.
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages()[0].kind, DialogHandler::MessageKind::Critical);
    EXPECT_EQ(dialogs.messages()[0].title, "Error");
    EXPECT_EQ(dialogs.messages()[0].text, "Unable to write file.\n" + QString::fromLocal8Bit(strerror(ENOENT)));
}

TEST(PlotDialog, ShowsThePlotAboveItsButtons)
{
    TemporaryHome home;
    PlotDialog dialog;
    QVector<double> xs, ys, fit;
    // 41 points from x = 0 to 10; the signal swings between 1 and 5, and the model runs close
    // beside it.
    for (int i = 0; i <= 40; ++i) {
        xs << i * 0.25;
        ys << 3.0 + 2.0 * std::sin(i * 0.3);
        fit << 3.0 + 1.8 * std::sin(i * 0.3 + 0.1);
    }
    dialog.plot()->addCurve(Qt::yellow, xs, ys, "Signal", QwtPlotCurve::Lines, QwtSymbol::Ellipse, true);
    dialog.plot()->addCurve(Qt::magenta, xs, fit, "Model", QwtPlotCurve::Lines, QwtSymbol::NoSymbol, false);
    dialog.resize(640, 420);
    dialog.show();
    // Pending layout and paint events are handled first, so that the grab sees the finished
    // window.
    QCoreApplication::processEvents();
    const QImage shot = dialog.grab().toImage();
    if (qEnvironmentVariableIsSet("LUMISTO_SCREENSHOT_DIR"))
        shot.save(QDir(qEnvironmentVariable("LUMISTO_SCREENSHOT_DIR")).filePath("plot_dialog.png"));
    // The buttons are looked up by object name, so renaming one in the dialog breaks this loop.
    for (const char* name : {"exportButton", "clipboardButton", "closeButton"})
        EXPECT_TRUE(dialog.findChild<QWidget*>(name)->isVisible()) << name;

    // The clipboard picture is the plot on a transparent background.
    const QImage picture = dialog.plotImage();
    EXPECT_EQ(picture.size(), dialog.plot()->size());
    EXPECT_EQ(picture.pixelColor(0, 0).alpha(), 0);
}

TEST(PlotDialog, ClipboardPictureDrawsTheGridInGreysOnTransparency)
{
    TemporaryHome home;
    PlotDialog dialog;
    Plot* plot = dialog.plot();
    plot->addCurve(Qt::red, {1.0, 4.0, 8.0}, {0.5, 2.5, 1.5}, "Signal", QwtPlotCurve::Lines,
                   QwtSymbol::NoSymbol, false);
    // The minor lines are off by default; on here so that their pen shows too.
    const QwtPlotItemList grids = plot->itemList(QwtPlotItem::Rtti_PlotGrid);
    // The item type asked for is what makes the static_cast below valid, and the count is what
    // makes first() valid.
    ASSERT_EQ(grids.size(), 1);
    auto* grid = static_cast<QwtPlotGrid*>(grids.first());
    grid->enableXMin(true);
    grid->enableYMin(true);
    const QPen screenPen = grid->majorPen();
    dialog.resize(640, 420);
    dialog.show();
    QCoreApplication::processEvents();
    // Taken after the minor lines are switched on and before the copy, so that the last comparison
    // can differ only through what the copy left behind.
    const QImage screenBefore = plot->grab().toImage();

    dialog.findChild<QPushButton*>("clipboardButton")->click();
    // ARGB32 holds colours not multiplied by alpha, so the pixels can be compared directly with
    // the QRgb values below, whatever format the clipboard returns.
    const QImage picture = QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(picture.size(), plot->size());
    if (qEnvironmentVariableIsSet("LUMISTO_SCREENSHOT_DIR")) {
        // For viewing only: the transparent picture is laid on white, as it would look on a page.
        QImage page(picture.size(), QImage::Format_ARGB32);
        page.fill(Qt::white);
        QPainter(&page).drawImage(0, 0, picture);
        page.save(QDir(qEnvironmentVariable("LUMISTO_SCREENSHOT_DIR")).filePath("plot_clipboard.png"));
    }

    // rgb() sets alpha to 255, so only fully opaque pixels match these greys; blended ones are not
    // counted.
    const QRgb majorGrey = QColor(Qt::darkGray).rgb();
    const QRgb minorGrey = QColor(Qt::gray).rgb();
    const QRgb canvasColour = plot->canvasBackground().color().rgb();
    int transparent = 0, major = 0, minor = 0, whitish = 0, canvas = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb pixel = picture.pixel(x, y);
            transparent += qAlpha(pixel) == 0;
            major += pixel == majorGrey;
            minor += pixel == minorGrey;
            canvas += pixel == canvasColour;
            // Each channel from 240 upwards counts, which catches near white as well as pure
            // white.
            whitish += qAlpha(pixel) == 255 && qRed(pixel) >= 0xf0 && qGreen(pixel) >= 0xf0 && qBlue(pixel) >= 0xf0;
        }
    }
    // Neither background nor canvas frame: the picture is transparent but for
    // what is drawn on it, and nothing in it is white.
    EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0);
    // Multiplied before dividing because this is integer arithmetic: 600 by 300 pixels ask for
    // more than 126000 transparent ones.
    EXPECT_GT(transparent, picture.width() * picture.height() * 7 / 10);
    EXPECT_EQ(canvas, 0);
    EXPECT_EQ(whitish, 0);
    EXPECT_GT(major, 200);
    EXPECT_GT(minor, 200);
    // Dotted as on screen, across the rows and down the columns.
    EXPECT_LT(longestRun(picture, majorGrey, false), 4);
    EXPECT_LT(longestRun(picture, majorGrey, true), 4);

    // The plot on screen keeps its white grid.
    EXPECT_EQ(grid->majorPen(), screenPen);
    // On screen the major and minor lines share one pen, so the saved major pen serves for both
    // checks.
    EXPECT_EQ(grid->minorPen(), screenPen);
    // Forces the canvas to be drawn anew with the present pens, so that the grab does not merely
    // repeat an earlier drawing.
    plot->replot();
    EXPECT_EQ(plot->grab().toImage(), screenBefore);
}
