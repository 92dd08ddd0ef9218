// The image profile window, the chess-board box counter and the lamp warm-up
// test on the main window.
#include "../EngineeringFixture.h"

#include "../../instrumentsqt/imagers/ImagerFakes.h"
#include "../../instrumentsqt/imagers/NimbraFakes.h"
#include "DeviceLineWidth.h"
#include "ScopedDeviceClock.h"

#include "imagers/ImagerManager.h"
#include "imagers/NimbraImager.h"
#include "results/Plot.h"
#include "settings/DeveloperMode.h"
#include "settings/FKSettings.h"
#include "tools/BulbWarmupDialog.h"
#include "tools/ChessBoardDialog.h"
#include "tools/ChessBoardHandler.h"
#include "tools/ImageProfileWindow.h"
#include "views/ZoomViewWidget.h"

#include <QAction>
#include <QFile>
#include <QGraphicsLineItem>
#include <QGraphicsScene>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace {

// A file that can't be opened reads as an empty string, which splits into one empty line, so the
// callers' line-count assertions stop the test before any line is indexed.
QString readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Each document adds four curves in a fixed order, document by document, so curves[0] and
// curves[4] are the first curve of A and of B. Only the DD curves start visible.
TEST(ImageProfile, TwoDocumentsGiveEightCurvesWithTheDiagonalsShown)
{
    EngineeringWindow shown;
    shown.openFlat(QStringLiteral("A"), 40, 30, 100);
    shown.openFlat(QStringLiteral("B"), 40, 30, 300);
    auto* window = new ImageProfileWindow(&shown.window, &shown.window);
    window->show();
    const QList<QwtPlotCurve*> curves = window->plot()->curves();
    QStringList titles, visible;
    for (QwtPlotCurve* curve : curves) {
        titles << curve->title().text();
        if (curve->isVisible())
            visible << curve->title().text();
        // The legend's check mark and the curve's visibility are two separate states that have to
        // agree, also for the six curves that start hidden.
        EXPECT_EQ(window->plot()->isLegendChecked(curve), curve->isVisible());
    }
    EXPECT_EQ(titles, QStringList({"A-DD", "A-DA", "A-H", "A-v", "B-DD", "B-DA", "B-H", "B-v"}));
    EXPECT_EQ(visible, QStringList({"A-DD", "B-DD"}));
    EXPECT_EQ(curves[0]->pen().color(), QColor(Qt::red));
    EXPECT_EQ(curves[4]->pen().color(), QColor(Qt::green));

    // Normalised to its centre pixel every sample is 1.
    window->findChild<QPushButton*>(QStringLiteral("normButton"))->toggle();
    // The curves are asked for again after the toggle, so the loop doesn't rely on the earlier
    // pointers still being the plotted ones. The flat documents give 100/100 and 300/300, so both
    // reach 1 although their raw levels differ.
    for (QwtPlotCurve* curve : window->plot()->curves())
        for (size_t i = 0; i < curve->dataSize(); ++i)
            ASSERT_DOUBLE_EQ(curve->sample(i).y(), 1.0) << curve->title().text().toStdString();
    window->close();
}

// The target file already holds a line before the export, so an export that truncated the file
// would lose "kept" and shift every line checked below.
TEST(ImageProfile, ExportAppendsHeadersAndFixedPointRows)
{
    EngineeringWindow shown;
    shown.openFlat(QStringLiteral("B"), 40, 30, 300);
    const QString path = shown.dir.filePath(QStringLiteral("profile.txt"));
    {
        // The inner scope ends the QFile, which closes and flushes it, before the export opens the
        // same path.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("kept\n");
    }
    auto* window = new ImageProfileWindow(&shown.window, &shown.window);
    // The file choice is scripted before onExport() because the export asks for its path while it
    // runs.
    shown.dialogs.choose(path);
    window->onExport();
    const QStringList lines = readAll(path).split('\n');
    // One old line, two header lines, 40 data rows, and the empty string that split() leaves after
    // the final newline: 44 in total.
    ASSERT_EQ(lines.size(), 1 + 2 + 40 + 1);
    EXPECT_EQ(lines[0], "kept");
    EXPECT_EQ(lines[1], "B-DD\t\tB-DA\t\tB-H\t\tB-v\t\t");
    EXPECT_EQ(lines[2], "x\ty\tx\ty\tx\ty\tx\ty\t");
    // There are as many rows as the longest profile has points, here the 40 of the image width. A
    // shorter profile leaves its fields empty in the remaining rows, so the columns of the other
    // curves stay aligned.
    for (int r = 0; r < 40; ++r) {
        const QStringList fields = lines[3 + r].split('\t');
        // Four curves write an x and a y, each followed by a tab. Eight tabs split into nine
        // fields, the last one empty, and the y of curve c is field 2 * c + 1.
        ASSERT_EQ(fields.size(), 9) << r;
        for (int c = 0; c < 4; ++c) {
            // The vertical band has one point per row: 30.
            const bool present = c < 3 || r < 30;
            EXPECT_EQ(fields[2 * c + 1], present ? "300.00000" : "") << r << "," << c;
        }
    }
    // Field 4 is the x of the third curve, B-H. Positions count from the centre of the image, so
    // the first of 40 columns lies at -20.
    EXPECT_EQ(lines[3].split('\t')[4], "-20.00000");
    window->close();
}

// Checks measureRow() on bare pixel rows, without a window: a regular board, a row with no edge at
// all, and squares of unequal width.
TEST(ChessBoard, RowMeasures)
{
    struct Case
    {
        std::vector<uint16_t> row;
        // An edge is the index of the last pixel before the level changes: pixels 26 to 45 are
        // bright, so the edges are 25 and 45.
        std::vector<int> edges;
        // Spread of the distances between neighbouring edges, or -1 when the row has no edges to
        // measure.
        double sd;
        // Row length divided by the square width, or -1 where no count is given. The even board
        // has 110 pixels and squares of 20, hence 5.5.
        double squares;
    };
    std::vector<uint16_t> board(110, 0);
    for (int x = 26; x <= 45; ++x)
        board[x] = 1000;
    for (int x = 66; x <= 85; ++x)
        board[x] = 1000;
    // Edges 10, 20, 40 and 50 give widths 10, 20 and 10 with mean 40/3. The squared deviations
    // 100/9, 400/9 and 100/9 average to 200/9, so the divisor is the number of widths, not one
    // less. With such widths the deviation is still reported but the square count is -1.
    std::vector<uint16_t> uneven(100, 0);
    for (int x = 11; x <= 20; ++x)
        uneven[x] = 1000;
    for (int x = 41; x <= 50; ++x)
        uneven[x] = 1000;
    const Case cases[] = {
        {board, {25, 45, 65, 85}, 0.0, 5.5},
        {std::vector<uint16_t>(50, 700), {}, -1.0, -1.0},
        {uneven, {10, 20, 40, 50}, std::sqrt(200.0 / 9.0), -1.0},
    };
    for (const Case& c : cases) {
        const ChessBoardDialog::RowMeasure m = ChessBoardDialog::measureRow(c.row.data(), int(c.row.size()));
        EXPECT_EQ(m.edges, c.edges);
        EXPECT_NEAR(m.sd, c.sd, 1e-9);
        EXPECT_DOUBLE_EQ(m.squares, c.squares);
    }
}

// Follows the tool through its whole life on one view: the handler is installed, two clicks are
// measured, a click beside the image is made, and the dialog is closed while another document is
// active.
TEST(ChessBoard, ClickMeasuresAndClearsOnlyItsOwnMarker)
{
    EngineeringWindow shown;
    // Squares 20 pixels wide and 8 high; column 50 is dark in every other band of rows.
    ScanDataItem* gel = shown.open(QStringLiteral("board"), 110, 40, [](int x, int y) {
        // The column pattern is inverted in every second band of 8 rows. Rows 10 and 20 therefore
        // have opposite brightness but the same edges at 25, 45, 65 and 85, so either click
        // measures the same widths.
        const bool column = (x >= 26 && x <= 45) || (x >= 66 && x <= 85);
        return uint16_t(column != ((y / 8) % 2 == 1) ? 1000 : 0);
    });
    ZoomViewWidget* view = shown.window.zoomViewOf(shown.window.activeDocumentWindow());
    ASSERT_NE(view, nullptr);
    // A scene item the tool didn't create. It must survive the removal of the old marker when a
    // new click replaces it.
    auto* foreign = view->scene()->addRect(2, 2, 5, 5);

    // The QPointer turns null when the dialog is destroyed, which lets the end of the test see
    // that closing also deletes it.
    QPointer<ChessBoardDialog> dialog = new ChessBoardDialog(&shown.window, &shown.window);
    dialog->show();
    ASSERT_NE(dialog->handler(), nullptr);
    EXPECT_EQ(view->handler(ChessBoardHandler::kId), dialog->handler());
    // The points are chosen in image coordinates and mapped to view coordinates, the form in which
    // the click is passed on. The second click has to replace the first one's marker and results.
    for (int row : {10, 20})
        dialog->onClickedOnImage(view->mapFromScene(QPointF(50, row)));

    EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("stddevLineEdit"))->text(), "0");
    EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("squaresLineEdit"))->text(), "5.5");
    auto* table = dialog->findChild<QTableWidget*>(QStringLiteral("tableWidget"));
    // Four edges enclose three squares, one table row each. Rows left over from the first click
    // would raise the count.
    ASSERT_EQ(table->rowCount(), 3);
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(table->item(r, 0)->text(), "20");
    EXPECT_EQ(dialog->plotDialog()->plot()->curves().size(), 2 + 4);
    // The library's square sizes along the row and the column through the click.
    EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("cbHLineEdit"))->text(), "20");
    EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("cbVLineEdit"))->text(), "8");

    // Only line items are counted, so the foreign rectangle doesn't take part. One line after two
    // clicks means that the first marker was removed.
    int lines = 0;
    QGraphicsItem* marker = nullptr;
    for (QGraphicsItem* item : view->scene()->items()) {
        if (item->type() == QGraphicsLineItem::Type) {
            ++lines;
            marker = item;
        }
    }
    ASSERT_EQ(lines, 1);
    EXPECT_TRUE(view->scene()->items().contains(foreign));
    // The marker is a hairline over the measured row at every zoom.
    for (double zoom : {1.0, 8.0})
        EXPECT_EQ(LumistoTest::deviceLineWidth(*view, *marker, zoom, QPointF(35, 20), Qt::Horizontal, Qt::black), 1)
            << zoom;

    // Right of the image the column read-out has no column to measure.
    dialog->onClickedOnImage(view->mapFromScene(QPointF(130, 20)));
    EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("cbHLineEdit"))->text(), "20");
    EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("cbVLineEdit"))->text(), "-1");

    // Another window active at close: the tool still leaves the view it was put on.
    shown.openFlat(QStringLiteral("other"), 20, 20, 5);
    dialog->close();
    // Deferred deletion normally waits for the event loop, which doesn't run here, so the pending
    // event is delivered by hand before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull());
    EXPECT_EQ(view->handler(ChessBoardHandler::kId), nullptr);
    Q_UNUSED(gel);
}

TEST(BulbWarmup, PeriodsRunsAndAppendedExports)
{
    // The gel imager is offered in developer mode with its option set.
    struct GelImagerOffered
    {
        // The member initialiser copies the state before the constructor body replaces it.
        // Reversing that order would save the changed state and leak developer mode into later
        // tests.
        DeveloperState saved = developerState();
        GelImagerOffered()
        {
            DeveloperState developer;
            developer.mode = true;
            developer.settings["ENABLE_VNM"] = "1";
            setDeveloperState(developer);
        }
        // The destructor also runs when an ASSERT leaves the test early. As the object is declared
        // before the window, the state is restored only after the window is gone.
        ~GelImagerOffered() { setDeveloperState(saved); }
    } offered;
    EngineeringWindow shown;
    ScopedDeviceClock clock;
    // Set before the manager is created and the dialog starts. Type 1 is also the type that is
    // opened again at the end.
    FKSettings().setDefaultImager(1);
    shown.window.createImagerManager();
    {
        // The dialog lives in its own scope so that its destructor runs, with the second run still
        // going, before the imager is opened again below.
        BulbWarmupDialog dialog(&shown.window);
        auto* exposure = dialog.findChild<QLineEdit*>(QStringLiteral("exposureLineEdit"));
        auto* start = dialog.findChild<QPushButton*>(QStringLiteral("startPushButton"));
        auto* stop = dialog.findChild<QPushButton*>(QStringLiteral("stopPushButton"));

        exposure->setText(QStringLiteral("250"));
        shown.dialogs.answer(QMessageBox::Yes); // run the simulation
        start->click();
        ASSERT_TRUE(dialog.isRunning()) << shown.dialogs.lastText().toStdString();
        EXPECT_EQ(dialog.period(), 1);
        EXPECT_FALSE(start->isEnabled());

        // Start while running changes nothing.
        exposure->setText(QStringLiteral("2500"));
        // The slot is invoked by name because click() does nothing on a disabled button. This
        // reaches the slot's own check for a run in progress.
        QMetaObject::invokeMethod(&dialog, "on_startPushButton_clicked");
        EXPECT_EQ(dialog.period(), 1);

        // Frames are taken by direct calls instead of waiting for a timer, so exactly two samples
        // exist: one curve, extended by the second frame.
        dialog.acquireFrame();
        dialog.acquireFrame();
        ASSERT_EQ(dialog.plot()->curves().size(), 1);
        EXPECT_EQ(dialog.plot()->curves()[0]->dataSize(), 2u);

        const QString path = shown.dir.filePath(QStringLiteral("warmup.txt"));
        // One scripted choice for each of the two exports. Both name the same file, so the second
        // export has to append.
        shown.dialogs.choose(path);
        shown.dialogs.choose(path);
        QMetaObject::invokeMethod(&dialog, "on_exportPushButton_clicked");
        QMetaObject::invokeMethod(&dialog, "on_exportPushButton_clicked");
        const QStringList lines = readAll(path).split('\n');
        ASSERT_EQ(lines.size(), 7);
        EXPECT_EQ(lines[0], "Intensity\t");
        EXPECT_EQ(lines[3], "Intensity\t");
        EXPECT_TRUE(lines[1].startsWith("0.00\t")) << lines[1].toStdString();
        EXPECT_TRUE(lines[5].startsWith("1.00\t")) << lines[5].toStdString();
        EXPECT_TRUE(lines[1].endsWith(".00\t"));

        stop->click();
        EXPECT_FALSE(dialog.isRunning());
        shown.dialogs.answer(QMessageBox::Yes);
        start->click();
        ASSERT_TRUE(dialog.isRunning());
        // The period now follows the 2500 typed during the first run: the field is read at a
        // start, not while a run goes on.
        EXPECT_EQ(dialog.period(), 3);
        // A new start empties the plot, and a curve comes back only with the next frame.
        EXPECT_EQ(dialog.plot()->curves().size(), 0);
    }
    // The dialog's end released the imager: it opens again.
    ImagerManager* manager = shown.window.imagerManager();
    // Opening the imager raises the same question as a start does, so it needs an answer of its
    // own.
    shown.dialogs.answer(QMessageBox::Yes);
    Imager* again = manager->openImager(1);
    EXPECT_NE(again, nullptr);
    if (again)
        manager->closeImager(again);
    shown.window.releaseImagerManager();
}

// The manager of one gel imager on the scripted controller and camera.
class OneImagerManager : public ImagerManagerIF
{
public:
    // The manager only refers to the imager and doesn't own it, so the imager has to be declared
    // first and outlive both the manager and the dialog using it.
    explicit OneImagerManager(NimbraImager& imager) : mImager(imager) {}
    Imager* imager(int type) const override { return type == 1 ? &mImager : nullptr; }
    bool isImagerOpen(int type) const override { return type == 1 && mImager.isOpen(); }
    bool allImagersClosed() const override { return !mImager.isOpen(); }
    ImagerSettingsAccessor* imagerSettings(int) override { return nullptr; }
    QList<ImagerStatusRecord> imagerStatusList() const override { return {}; }
    Imager* openImager(int type) override
    {
        if (type != 1)
            return nullptr;
        mImager.open();
        return &mImager;
    }
    void closeImager(Imager* imager) override { imager->close(); }
    int defaultImagerType() const override { return 1; }
    void setDefaultImager(int) override {}

private:
    NimbraImager& mImager;
};

TEST(BulbWarmup, AFrameTheCameraFailsStopsTheRunAndSaysSoButTheButtonsWaitForStop)
{
    EngineeringWindow shown;
    ScopedDeviceClock clock;
    auto device = std::make_unique<FakeNimbraController>();
    // The imager takes ownership of the controller below, so a plain pointer is kept for reading
    // its log. It stays valid only as long as the imager lives.
    FakeNimbraController* controller = device.get();
    FakeNimbraCamera* camera = nullptr;
    // The camera is made inside the imager by this factory, which notes its address in the
    // captured variable. Until the factory has run the pointer is null, so it is used only after a
    // successful start and frame.
    NimbraImager imager(std::move(device), [&camera](const std::string&) {
        auto made = std::make_unique<FakeNimbraCamera>(16, 120, "CAM-7");
        camera = made.get();
        return std::unique_ptr<OstrelNative::Camera>(std::move(made));
    });
    ASSERT_TRUE(imager.initialize());
    OneImagerManager manager(imager);
    BulbWarmupDialog dialog(nullptr, Qt::WindowFlags(), &manager);
    dialog.findChild<QLineEdit*>(QStringLiteral("exposureLineEdit"))->setText(QStringLiteral("100"));
    dialog.findChild<QPushButton*>(QStringLiteral("startPushButton"))->click();
    ASSERT_TRUE(dialog.isRunning());
    dialog.acquireFrame();
    EXPECT_EQ(dialog.plot()->curves().size(), 1);

    // The first frame went through, so the failure meets a run that already has a curve. Only one
    // frame is set to fail.
    camera->failNextFrames = 1;
    dialog.acquireFrame();
    EXPECT_FALSE(dialog.isRunning());
    // The buttons stay as they were while running until Stop is pressed.
    auto* start = dialog.findChild<QPushButton*>(QStringLiteral("startPushButton"));
    auto* stop = dialog.findChild<QPushButton*>(QStringLiteral("stopPushButton"));
    EXPECT_FALSE(start->isEnabled());
    EXPECT_TRUE(stop->isEnabled());
    EXPECT_EQ(shown.dialogs.lastText(), "Imaging failed");
    EXPECT_EQ(shown.dialogs.messages().last().title, "Error");
    // The failing frame itself shuts the device down, with the lamps as the last logged command,
    // before anyone presses Stop.
    EXPECT_EQ(controller->log.last(), "lamps off");
    EXPECT_FALSE(imager.isOpen());

    // Stop then only gives the buttons back; the imager is already let go.
    const QStringList before = controller->log;
    stop->click();
    EXPECT_TRUE(start->isEnabled());
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_EQ(controller->log, before);
}

// A manager whose default type is the given one, with that imager to open or
// none.
class DefaultImagerManager : public ImagerManagerIF
{
public:
    // A null imager stands for a manager that knows a default type but has no device for it. The
    // pointer is not owned.
    DefaultImagerManager(int type, Imager* imager) : mType(type), mImager(imager) {}
    Imager* imager(int type) const override { return type == mType ? mImager : nullptr; }
    bool isImagerOpen(int type) const override { return type == mType && mImager && mImager->isOpen(); }
    bool allImagersClosed() const override { return !mImager || !mImager->isOpen(); }
    ImagerSettingsAccessor* imagerSettings(int) override { return nullptr; }
    QList<ImagerStatusRecord> imagerStatusList() const override { return {}; }
    Imager* openImager(int type) override
    {
        // Counted before the checks, so an attempt that yields no imager counts too. The tests use
        // this to tell "never asked" from "asked and got nothing".
        ++opened;
        if (type != mType || !mImager)
            return nullptr;
        mImager->open();
        return mImager;
    }
    void closeImager(Imager* imager) override { imager->close(); }
    int defaultImagerType() const override { return mType; }
    void setDefaultImager(int) override {}

    int opened = 0;

private:
    int mType;
    Imager* mImager;
};

TEST(BulbWarmup, AnExposureThatIsNoIntegerOrNoImagerStopsTheStartInWords)
{
    EngineeringWindow shown;
    DefaultImagerManager manager(1, nullptr);
    BulbWarmupDialog dialog(nullptr, Qt::WindowFlags(), &manager);
    auto* exposure = dialog.findChild<QLineEdit*>(QStringLiteral("exposureLineEdit"));
    auto* start = dialog.findChild<QPushButton*>(QStringLiteral("startPushButton"));

    // The exposure is checked before any imager is asked for.
    for (const char* typed : {"", "abc", "1.5", "-100"}) {
        exposure->setText(QString::fromLatin1(typed));
        start->click();
        EXPECT_EQ(shown.dialogs.lastText(), "Invalid exposure time") << typed;
        EXPECT_EQ(manager.opened, 0) << typed;
        EXPECT_FALSE(dialog.isRunning()) << typed;
    }

    exposure->setText(QStringLiteral("100"));
    start->click();
    EXPECT_EQ(shown.dialogs.lastText(), "No Imager");
    // With a valid exposure the start gets as far as asking for the imager, once, and receives
    // null. The buttons then stay ready for another try.
    EXPECT_EQ(manager.opened, 1);
    EXPECT_FALSE(dialog.isRunning());
    EXPECT_TRUE(start->isEnabled());
}

// The start itself succeeds and opens the imager; the failure shows only when a frame is wanted.
// The run then ends, the imager is closed and no empty curve is left behind. No exposure is typed,
// so the start relies on the field's initial text.
TEST(BulbWarmup, AHoodImagerEndsTheRunAtTheFirstTick)
{
    EngineeringWindow shown;
    FakeImager hood(2, false);
    DefaultImagerManager manager(2, &hood);
    BulbWarmupDialog dialog(nullptr, Qt::WindowFlags(), &manager);
    dialog.findChild<QPushButton*>(QStringLiteral("startPushButton"))->click();
    ASSERT_TRUE(dialog.isRunning()) << shown.dialogs.lastText().toStdString();
    EXPECT_TRUE(hood.isOpen());

    dialog.acquireFrame();
    EXPECT_FALSE(dialog.isRunning());
    EXPECT_EQ(shown.dialogs.lastText(), "Imaging failed");
    EXPECT_FALSE(hood.isOpen());
    EXPECT_TRUE(dialog.plot()->curves().isEmpty());
}

} // namespace

namespace {

TEST(ImageProfile, WideImageDiagonalsStayInsideTheImage)
{
    EngineeringWindow shown;
    ScanDataItem* wide = shown.open(QStringLiteral("W"), 30, 10, [](int, int y) { return uint16_t(y == 9 ? 700 : 0); });
    QVector<double> xs, ys;
    ImageProfileWindow::profile(*wide, ImageProfileWindow::Diagonal, xs, ys);
    // The diagonal gets one point per column, 30, although there are only 10 rows. The last point
    // must fall on the bottom row, the only one holding 700.
    ASSERT_EQ(ys.size(), 30);
    EXPECT_EQ(ys.last(), 700.0);
    // Emptied so that ys.first() below can come only from the horizontal profile.
    xs.clear();
    ys.clear();
    ImageProfileWindow::profile(*wide, ImageProfileWindow::Horizontal, xs, ys);
    // The 21-row band of a 10-row image takes the rows there are: one of ten is 700.
    EXPECT_EQ(ys.first(), 70.0);
}

} // namespace
