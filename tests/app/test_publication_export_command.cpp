// File > Export > Publication on a document window: the dialog over the 2-D
// view writes a TIFF that outside readers find at the chosen resolution and
// size, with the lanes and bands where the view draws them; with the 3-D page shown the
// picture of the 3-D view goes straight to the save dialog.
#include "ScanFiles.h"
#include "ShownMainWindow.h"

#include "ScanDataItemIO.h"
#include "app/DocumentWindow.h"
#include "app/MainWindow.h"
#include "controllers/LaneAndBandController.h"
#include "document/LaneAndBandManager.h"
#include "document/ScanDataItem.h"
#include "document/ScanImage.h"
#include "output/DocImageParamHelper.h"
#include "output/PublicationExporter.h"
#include "protocols/ProtocolSettings.h"
#include "settings/ColorSettings.h"
#include "views/View3DWidget.h"

#include "model/LaneFrame.h"

#include <QAction>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

namespace {

// Adds a gel to the shown main window. The gel is written as a scan file and opened through the
// command line path, so the tests work on a document loaded from disk.
struct Fixture : ShownMainWindow
{
    // A six-lane gel of 800 x 600 pixels scanned at 100 pixels per inch.
    DocumentWindow* openGel()
    {
        LumistoTest::SyntheticGelOptions options;
        options.laneCount = 6;
        options.seed = 3;
        // The last two numbers are the scan's size in millimetres: 203.2 / 25.4 is 8 inches for
        // 800 pixels and 152.4 / 25.4 is 6 inches for 600, which gives 100 pixels per inch both
        // ways.
        window.processCommandLineParameters(
            writeGelScan(dir.path(), QStringLiteral("Gel"), options, 203.2f, 152.4f));
        return window.activeDocumentWindow();
    }
};

QAction* action(MainWindow& window, const char* name)
{
    return window.findChild<QAction*>(QLatin1String(name));
}

// Runs an outside program, waits up to 60 seconds and returns what it printed. A bad exit code is
// recorded with the program's error text, but the output is still returned and the caller goes on.
QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(60000);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The RGB values of a square of pixels around (x, y), as Python's tifffile reads them.
QJsonArray pixelsAround(const QString& path, int x, int y, int half)
{
    // The array is indexed row first, then column, and :3 drops a possible alpha channel. Both
    // ends of the square are included, so a half of 3 reads 7 by 7 pixels. The square has to lie
    // inside the picture, since a negative index would count from the opposite edge.
    const QString script = QStringLiteral(
        "import json, sys, tifffile\n"
        "a = tifffile.imread(sys.argv[1])\n"
        "x, y, h = (int(v) for v in sys.argv[2:5])\n"
        "print(json.dumps([[list(map(int, a[j, i, :3])) for i in range(x - h, x + h + 1)]"
        " for j in range(y - h, y + h + 1)]))\n");
    const QString out = run(QStringLiteral("/usr/bin/python3"),
                            {QStringLiteral("-c"), script, path, QString::number(x), QString::number(y),
                             QString::number(half)});
    return QJsonDocument::fromJson(out.toUtf8()).array();
}

// Only pure red counts, and one such pixel is enough; a line pixel blended with its background
// does not match.
bool hasRed(const QJsonArray& rows)
{
    for (const QJsonValue& row : rows) {
        for (const QJsonValue& pixel : row.toArray()) {
            const QJsonArray rgb = pixel.toArray();
            if (rgb[0].toInt() == 255 && rgb[1].toInt() == 0 && rgb[2].toInt() == 0)
                return true;
        }
    }
    return false;
}

void saveShot(const QImage& shot, const QString& name)
{
    if (qEnvironmentVariableIsSet("LUMISTO_SCREENSHOT_DIR"))
        shot.save(QDir(qEnvironmentVariable("LUMISTO_SCREENSHOT_DIR")).filePath(name));
}

} // namespace

TEST(PublicationExportCommand, TiffAtTheChosenResolutionWithTheLanesInPlace)
{
    Fixture f;
    {
        FKSettings settings;
        ColorSettings colors = settings.colorSettings();
        // Lanes and their frame get different pure colours, so a frame line near the sampled point
        // cannot pass for a lane edge.
        colors.setDefaultColor(ColorSettings::Lane, Qt::red);
        colors.setDefaultColor(ColorSettings::LaneFrame, Qt::blue);
        colors.save(settings);
    }
    QMenu* exportMenu = f.window.findChild<QMenu*>(QStringLiteral("menuExport"));
    ASSERT_NE(exportMenu, nullptr);
    QAction* publication = action(f.window, "actionExport_Publication");
    ASSERT_NE(publication, nullptr);
    EXPECT_EQ(publication->text(), QStringLiteral("Export for Publication..."));
    EXPECT_TRUE(exportMenu->actions().contains(publication));
    // The signal is emitted by hand to have the action's state brought up to date without opening
    // the menu. It is repeated once a gel is open, when the action must be enabled.
    emit exportMenu->aboutToShow();
    EXPECT_FALSE(publication->isEnabled());

    DocumentWindow* window = f.openGel();
    ASSERT_NE(window, nullptr);
    QString error;
    const int32_t frameId = window->document()->laneAndBandController()->detectLanes(error, nullptr);
    ASSERT_GE(frameId, 0) << error.toStdString();
    window->document()->laneAndBandController()->detectBands(ProtocolSettings(), frameId, -1, nullptr);
    emit exportMenu->aboutToShow();
    EXPECT_TRUE(publication->isEnabled());

    const QString path = f.dir.filePath(QStringLiteral("figure.tif"));
    const QString unwritable = f.dir.filePath(QStringLiteral("missing/figure.tif"));
    QSize shown;
    bool stayedOpen = false;
    // The choices are used in order: the first export click gets a path in a folder that does not
    // exist, the second click the good one.
    f.dialogs.choose(unwritable);
    f.dialogs.choose(path);
    // The lambda is only stored here; it runs while trigger() below has the dialog open, so it
    // must be set first.
    f.dialogs.work([&](QDialog& dialog) {
        dialog.findChild<QRadioButton*>(QStringLiteral("specifyDpiRadioButton"))->click();
        auto* dpi = dialog.findChild<QLineEdit*>(QStringLiteral("customDpiLineEdit"));
        dpi->selectAll();
        QTest::keyClicks(dpi, QStringLiteral("150"));
        // Return completes the entry, so that the width and height fields already hold the values
        // for 150 when they are read next.
        QTest::keyClick(dpi, Qt::Key_Return);
        shown = QSize(dialog.findChild<QLineEdit*>(QStringLiteral("pixelWidthLineEdit"))->text().toInt(),
                      dialog.findChild<QLineEdit*>(QStringLiteral("pixelHeightLineEdit"))->text().toInt());
        saveShot(dialog.grab().toImage(), QStringLiteral("publication-dialog-150dpi.png"));
        // A file that cannot be written is reported and the dialog stays for another try.
        dialog.findChild<QPushButton*>(QStringLiteral("exportButton"))->click();
        stayedOpen = dialog.isVisible();
        dialog.findChild<QPushButton*>(QStringLiteral("exportButton"))->click();
        return dialog.result();
    });
    publication->trigger();
    EXPECT_EQ(f.dialogs.dialogRunCount(), 1);
    EXPECT_TRUE(stayedOpen);
    // Two export clicks but one message: the failed write was reported and the successful one
    // raised nothing.
    ASSERT_EQ(f.dialogs.messages().size(), 1);
    EXPECT_EQ(f.dialogs.messages()[0].title, QStringLiteral("Error"));
    EXPECT_EQ(f.dialogs.lastText(), QStringLiteral("Unable to save '%1'\nNo such file or directory").arg(unwritable));
    ASSERT_TRUE(QFileInfo::exists(path));
    saveShot(QImage(path), QStringLiteral("publication-export.png"));

    // What an outside reader sees: the size the dialog showed at 150 pixels per inch.
    const QString info = run(QStringLiteral("tiffinfo"), {path});
    EXPECT_TRUE(info.contains(QStringLiteral("Image Width: %1 Image Length: %2").arg(shown.width()).arg(shown.height())))
        << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("Resolution: 150, 150 pixels/inch"))) << info.toStdString();
    // The overlays reach beyond the image, so the picture is at least 1.5 times the image.
    EXPECT_GE(shown.width(), 1200);
    // The image alone needs 600 * 150 / 100 = 900 rows, and likewise 800 * 1.5 = 1200 columns.
    EXPECT_GE(shown.height(), 900);

    // The lane's left edge at mid-height, placed as the rendering places it.
    DocImageParamHelper params(window);
    const PublicationExporter measure(&params, window->document(), nullptr);
    // The rectangle covers the overlays too, so its corner need not be the image's origin and has
    // to be subtracted before scaling. With a left of -50 and a scale of 1.5, an edge at 250 would
    // land at (250 + 50) * 1.5 = 450.
    const QRectF bounds = measure.entireRect();
    const double scale = shown.width() / bounds.width();
    EXPECT_NEAR(scale, 1.5, 0.01);
    const OstrelNative::LaneFrame* frame = window->document()->laneAndBandManager()->laneFrame(0);
    ASSERT_NE(frame, nullptr);
    ASSERT_GE(frame->lanes().size(), 3u);
    const OstrelNative::FloatPoint edge = frame->lanes()[2]->pointAt(0.5, OstrelNative::Lane::LeftEdge);
    const int x = static_cast<int>((edge.x - bounds.left()) * scale);
    const int y = static_cast<int>((edge.y - bounds.top()) * scale);
    // The square reaches three pixels each way, which leaves room for rounding and for the width
    // of the line.
    EXPECT_TRUE(hasRed(pixelsAround(path, x, y, 3))) << x << ',' << y;
    // Between this lane and the one before it there is none.
    const OstrelNative::FloatPoint before = frame->lanes()[1]->pointAt(0.5, OstrelNative::Lane::RightEdge);
    const int gap = static_cast<int>(((before.x + edge.x) / 2.0 - bounds.left()) * scale);
    // Each square reaches three pixels from its centre, so centres more than six apart share no
    // pixel, and red from the edge cannot enter the sample taken in the gap.
    ASSERT_GT(x - gap, 6);
    EXPECT_FALSE(hasRed(pixelsAround(path, gap, y, 3))) << gap << ',' << y;
}

// Switches the document to its 3-D page and exports from there, checking that one file dialog
// appears, no options dialog does, and the file holds the view at its own size.
TEST(PublicationExportCommand, ThreeDViewGoesStraightToTheSaveDialog)
{
    Fixture f;
    DocumentWindow* window = f.openGel();
    ASSERT_NE(window, nullptr);
    for (QAction* tool : window->toolBar()->actions()) {
        if (tool->text() == QStringLiteral("3D"))
            tool->trigger();
    }
    ASSERT_NE(window->view3D(), nullptr);
    // The switch is confirmed before exporting; if no tool had matched the text "3D", the export
    // would start from the first page and test the wrong path.
    ASSERT_NE(window->viewStack()->currentIndex(), 0);

    const QString path = f.dir.filePath(QStringLiteral("surface.tif"));
    f.dialogs.choose(path);
    action(f.window, "actionExport_Publication")->trigger();
    EXPECT_EQ(f.dialogs.dialogRunCount(), 0);
    EXPECT_EQ(f.dialogs.fileDialogCount(), 1);
    ASSERT_TRUE(QFileInfo::exists(path));
    const QImage picture(path);
    // The picture keeps the framebuffer's pixel size, with no scaling to a chosen resolution as in
    // the 2-D export.
    EXPECT_EQ(picture.size(), window->view3D()->grabFramebuffer().size());
}
