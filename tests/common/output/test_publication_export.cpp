// Export for Publication: the size and resolution a document opens with, the
// entries the dialog refuses and the values that come back, the checks before
// a picture is made, the picture handed to the file writer, the width of its
// overlay lines, and legend labels that read beside a dark gel.
#include "output/DocImageParamHelper.h"
#include "output/GraphicsImageItem.h"
#include "output/PublicationExportDialog.h"
#include "output/PublicationExporter.h"
#include "output/SceneRendering.h"

#include "controllers/LaneAndBandController.h"
#include "controllers/VolumeController.h"
#include "document/LaneAndBandManager.h"
#include "document/LaneAndBandUndo.h"
#include "document/ScanDataItem.h"
#include "items/GraphicsLaneFrameItem.h"
#include "protocols/ProtocolSettings.h"
#include "settings/FKSettings.h"
#include "views/ImageZoomViewWidget.h"

#include "model/LaneFrame.h"
#include "volumes/Volume.h"

#include "../document/DocumentFixtures.h"
#include "../views/ViewTestTools.h"
#include "AllocationCeiling.h"
#include "ScriptedDialogs.h"
#include "TemporaryHome.h"

#include <QDir>
#include <QGraphicsSimpleTextItem>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// A gel of the given size scanned at the given resolution (0: no physical
// size), shown whole, with an exporter over it that records what it is
// asked to write.
struct Publication
{
    TemporaryHome home;
    ScriptedDialogs dialogs;
    std::unique_ptr<ScanDataItem> document;
    std::unique_ptr<ImageZoomViewWidget> view;
    std::unique_ptr<DocImageParamHelper> params;
    std::unique_ptr<PublicationExporter> exporter;
    QList<QImage> written;
    bool writerAnswer = true;

    Publication(int width, int height, double pixelsPerInch)
    {
        FKSettings().initDefaults();
        LumistoTest::SyntheticGelOptions options;
        options.width = width;
        options.height = height;
        options.laneCount = 3;
        options.laneWidth = width / 6.0f;
        options.laneSpacing = width / 3.5f;
        const float widthMm = pixelsPerInch > 0 ? static_cast<float>(width / pixelsPerInch * 25.4) : 0.0f;
        const float heightMm = pixelsPerInch > 0 ? static_cast<float>(height / pixelsPerInch * 25.4) : 0.0f;
        document = LumistoTest::documentOnGel(options, widthMm, heightMm);
        view = std::make_unique<ImageZoomViewWidget>();
        view->showChannel(*document, 0);
        ViewTest::setViewportSize(*view, QSize(400, 300));
        view->fitInWindow();
        view->viewport()->repaint();
        params = std::make_unique<DocImageParamHelper>(document.get(), view.get());
        exporter = std::make_unique<PublicationExporter>(
            params.get(), document.get(), [this](const QImage& image, const ScanDataItem*, QWidget*) {
                written << image;
                return writerAnswer;
            });
    }
    ~Publication()
    {
        exporter.reset();
        params.reset();
        view.reset();
        document.reset();
    }
};

template <typename T>
T* child(QWidget& dialog, const char* name)
{
    T* widget = dialog.findChild<T*>(QLatin1String(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

QString text(QWidget& dialog, const char* name)
{
    return child<QLineEdit>(dialog, name)->text();
}

// Types into an edit as the user does and finishes with Return.
void type(QWidget& dialog, const char* name, const QString& entry)
{
    QLineEdit* edit = child<QLineEdit>(dialog, name);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, entry);
    QTest::keyClick(edit, Qt::Key_Return);
}

void saveShot(const QImage& shot, const QString& name)
{
    if (qEnvironmentVariableIsSet("LUMISTO_SCREENSHOT_DIR"))
        shot.save(QDir(qEnvironmentVariable("LUMISTO_SCREENSHOT_DIR")).filePath(name));
}

} // namespace

TEST(PublicationExport, OpensAtThePhysicalSizeAndWholePixels)
{
    Publication p(1200, 900, 200.0);
    PublicationExportDialog dialog(p.exporter.get());
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Export for Publication"));
    EXPECT_TRUE(child<QRadioButton>(dialog, "entireImageViewRadioButton")->isChecked());
    EXPECT_TRUE(child<QRadioButton>(dialog, "_300DpiRadioButton")->isChecked());
    EXPECT_FALSE(child<QLineEdit>(dialog, "customDpiLineEdit")->isEnabled());
    EXPECT_EQ(text(dialog, "targetWidthLineEdit"), QStringLiteral("15.24"));
    EXPECT_EQ(text(dialog, "targetHeightLineEdit"), QStringLiteral("11.43"));
    EXPECT_EQ(text(dialog, "pixelWidthLineEdit"), QStringLiteral("1800"));
    EXPECT_EQ(text(dialog, "pixelHeightLineEdit"), QStringLiteral("1350"));
    EXPECT_EQ(child<QLabel>(dialog, "imageSizeLabel")->text(), QStringLiteral("Image Size (MB):"));
    EXPECT_EQ(text(dialog, "imageSizeLineEdit"), QStringLiteral("9.49"));
    saveShot(dialog.grab().toImage(), QStringLiteral("publication-dialog.png"));

    // At the image's own resolution, the image's own pixels, not one fewer.
    child<QRadioButton>(dialog, "specifyDpiRadioButton")->click();
    EXPECT_TRUE(child<QLineEdit>(dialog, "customDpiLineEdit")->isEnabled());
    EXPECT_EQ(text(dialog, "customDpiLineEdit"), QStringLiteral("300"));
    type(dialog, "customDpiLineEdit", QStringLiteral("200"));
    EXPECT_EQ(p.exporter->dpi(), 200);
    EXPECT_EQ(text(dialog, "pixelWidthLineEdit"), QStringLiteral("1200"));
    EXPECT_EQ(text(dialog, "pixelHeightLineEdit"), QStringLiteral("900"));
    EXPECT_EQ(text(dialog, "imageSizeLineEdit"), QStringLiteral("4.22"));
    EXPECT_EQ(p.exporter->validate(), PublicationExporter::Success);

    // The picture has exactly those pixels and records the resolution.
    child<QPushButton>(dialog, "exportButton")->click();
    ASSERT_EQ(p.written.size(), 1);
    EXPECT_EQ(p.written[0].size(), QSize(1200, 900));
    EXPECT_EQ(p.written[0].dotsPerMeterX(), 7874);
    EXPECT_EQ(p.written[0].dotsPerMeterY(), 7874);
    EXPECT_FALSE(dialog.isVisible());
}

TEST(PublicationExport, PixelSizesAtResolutions)
{
    // Sizes in centimetres that stand for whole pixels stay whole at any resolution.
    Publication p(1000, 800, 300.0);
    EXPECT_NEAR(p.exporter->widthCm(), 8.4667, 1e-4);
    EXPECT_NEAR(p.exporter->heightCm(), 6.7733, 1e-4);
    const struct
    {
        int dpi;
        QSize pixels;
    } cases[] = {{300, {1000, 800}}, {100, {333, 266}}, {600, {2000, 1600}}, {72, {240, 192}}, {1200, {4000, 3200}}};
    for (const auto& c : cases) {
        ASSERT_EQ(p.exporter->setDpi(c.dpi), PublicationExporter::Success);
        EXPECT_EQ(p.exporter->pixelSize(), c.pixels) << c.dpi;
        EXPECT_EQ(p.exporter->pixelCount(), int64_t(c.pixels.width()) * c.pixels.height()) << c.dpi;
    }
    // At 100 pixels per inch, 82 and 96 dpi are where a plain truncation of
    // the product loses a pixel.
    Publication q(1000, 800, 100.0);
    EXPECT_NEAR(q.exporter->widthCm(), 25.4, 1e-9);
    for (int dpi : {82, 96}) {
        ASSERT_EQ(q.exporter->setDpi(dpi), PublicationExporter::Success);
        EXPECT_EQ(q.exporter->pixelSize(), QSize(10 * dpi, 8 * dpi)) << dpi;
    }

    for (int refused : {71, 1201, 0, -300})
        EXPECT_EQ(p.exporter->setDpi(refused), PublicationExporter::ResolutionOutOfRange) << refused;
    EXPECT_EQ(p.exporter->dpi(), 1200);
}

TEST(PublicationExport, RefusedEntriesBringThePreviousValueBack)
{
    Publication p(800, 200, 100.0);
    PublicationExportDialog dialog(p.exporter.get());
    dialog.show();
    child<QRadioButton>(dialog, "specifyDpiRadioButton")->click();
    const struct
    {
        const char* entry;
        const char* message;
    } dpiCases[] = {
        {"72.5", "Dpi value must be entered as an integer."},
        {"abc", "Dpi value must be entered as an integer."},
        {"1500", "Valid range: 72 - 1200 dpi."},
        {"71", "Valid range: 72 - 1200 dpi."},
    };
    for (const auto& c : dpiCases) {
        p.dialogs.clear();
        type(dialog, "customDpiLineEdit", QString::fromLatin1(c.entry));
        ASSERT_EQ(p.dialogs.messages().size(), 1) << c.entry;
        EXPECT_EQ(p.dialogs.messages()[0].title, QStringLiteral("Invalid Dpi Entry"));
        EXPECT_EQ(p.dialogs.lastText(), QString::fromLatin1(c.message));
        EXPECT_EQ(text(dialog, "customDpiLineEdit"), QStringLiteral("300")) << c.entry;
        EXPECT_EQ(dialog.focusWidget(), child<QLineEdit>(dialog, "customDpiLineEdit"));
    }

    // Four times wider than high: 90 cm wide is 22.5 cm high; 30 cm high
    // would make it 120 cm wide.
    p.dialogs.clear();
    type(dialog, "targetWidthLineEdit", QStringLiteral("90"));
    EXPECT_TRUE(p.dialogs.messages().isEmpty());
    EXPECT_EQ(text(dialog, "targetHeightLineEdit"), QStringLiteral("22.50"));
    type(dialog, "targetHeightLineEdit", QStringLiteral("30"));
    ASSERT_EQ(p.dialogs.messages().size(), 1);
    EXPECT_EQ(p.dialogs.messages()[0].title, QStringLiteral("Invalid Dimension"));
    EXPECT_EQ(p.dialogs.lastText(), QStringLiteral("Valid range for Width and Height dimensions: 1 - 100 cm.\n\nAlso, "
                                                   "changes in one dimension may cause the other to go out of range in "
                                                   "order to maintain the aspect ratio."));
    EXPECT_EQ(text(dialog, "targetWidthLineEdit"), QStringLiteral("90.00"));
    EXPECT_EQ(text(dialog, "targetHeightLineEdit"), QStringLiteral("22.50"));
    type(dialog, "targetHeightLineEdit", QStringLiteral("x"));
    EXPECT_EQ(p.dialogs.messages().size(), 2);

    // A refused entry pending when Export is pressed stops the export.
    QLineEdit* width = child<QLineEdit>(dialog, "targetWidthLineEdit");
    width->setText(QStringLiteral("150"));
    width->setModified(true);
    child<QPushButton>(dialog, "exportButton")->click();
    EXPECT_EQ(p.dialogs.messages().size(), 3);
    EXPECT_TRUE(p.written.isEmpty());
    EXPECT_TRUE(dialog.isVisible());
}

TEST(PublicationExport, ChecksBeforeThePictureIsMade)
{
    Publication p(1000, 1000, 300.0);
    PublicationExportDialog dialog(p.exporter.get());
    dialog.show();
    QPushButton* exportButton = child<QPushButton>(dialog, "exportButton");

    // 100 x 100 cm at 1200 dpi: 47,244 pixels a side, counted without overflow.
    ASSERT_EQ(p.exporter->setSize(100.0, 100.0), PublicationExporter::Success);
    ASSERT_EQ(p.exporter->setDpi(1200), PublicationExporter::Success);
    dialog.updateDisplay();
    EXPECT_EQ(p.exporter->byteSize(), int64_t(8927982144));
    EXPECT_EQ(text(dialog, "imageSizeLineEdit"), QStringLiteral("8718.73"));
    EXPECT_EQ(p.exporter->validate(), PublicationExporter::ImageTooLarge);
    exportButton->click();
    ASSERT_EQ(p.dialogs.messages().size(), 1);
    EXPECT_EQ(p.dialogs.messages()[0].title, QStringLiteral("Export Error"));
    EXPECT_EQ(p.dialogs.lastText(), QStringLiteral("The specified image is too large to export. The maximum image size "
                                                   "is 400.0 MB. Adjust publishing dimensions and/or dpi to reduce "
                                                   "image size."));
    EXPECT_TRUE(p.written.isEmpty());

    // Fewer pixels than the image has: asked first, No stops, Yes goes on.
    ASSERT_EQ(p.exporter->setSource(true), PublicationExporter::Success);
    ASSERT_EQ(p.exporter->setDpi(100), PublicationExporter::Success);
    dialog.updateDisplay();
    EXPECT_EQ(text(dialog, "pixelWidthLineEdit"), QStringLiteral("333"));
    p.dialogs.clear();
    p.dialogs.answer(QMessageBox::No);
    exportButton->click();
    ASSERT_EQ(p.dialogs.messages().size(), 1);
    EXPECT_EQ(p.dialogs.messages()[0].title, QStringLiteral("Export Warning "));
    EXPECT_TRUE(p.written.isEmpty());
    // A write that fails or is cancelled keeps the dialog open.
    p.writerAnswer = false;
    p.dialogs.answer(QMessageBox::Yes);
    exportButton->click();
    ASSERT_EQ(p.written.size(), 1);
    EXPECT_EQ(p.written[0].size(), QSize(333, 333));
    EXPECT_EQ(p.written[0].dotsPerMeterX(), 3937);
    EXPECT_TRUE(dialog.isVisible());
}

TEST(PublicationExport, ImageWithoutPhysicalSize)
{
    Publication p(300, 200, 0.0);
    PublicationExportDialog dialog(p.exporter.get());
    dialog.show();
    EXPECT_EQ(text(dialog, "targetWidthLineEdit"), QStringLiteral("-1.00"));
    EXPECT_EQ(text(dialog, "targetHeightLineEdit"), QStringLiteral("-1.00"));
    child<QPushButton>(dialog, "exportButton")->click();
    EXPECT_TRUE(p.dialogs.messages().isEmpty());
    EXPECT_TRUE(p.written.isEmpty());
    // A width makes the height follow the image.
    type(dialog, "targetWidthLineEdit", QStringLiteral("6"));
    EXPECT_EQ(text(dialog, "targetHeightLineEdit"), QStringLiteral("4.00"));
    EXPECT_EQ(text(dialog, "pixelWidthLineEdit"), QStringLiteral("708"));
}

TEST(PublicationExport, CurrentViewOfTheWholeImageIsTheEntireImage)
{
    Publication p(400, 300, 150.0);
    EXPECT_EQ(p.exporter->currentViewRect(), p.exporter->entireRect());
    EXPECT_EQ(p.exporter->entireRect(), QRectF(0, 0, 400, 300));

    // Zoomed in: the part shown, at its own physical size.
    p.view->setZoom(p.view->currentZoom() * 2.0);
    p.view->viewport()->repaint();
    PublicationExporter zoomed(p.params.get(), p.document.get(), nullptr);
    const OstrelNative::PixelRect visible = p.params->visibleRect();
    EXPECT_EQ(zoomed.currentViewRect(),
              QRectF(QPointF(visible.left, visible.top), QPointF(visible.right + 1, visible.bottom + 1)));
    zoomed.setSource(false);
    EXPECT_TRUE(zoomed.useCurrentView());
    EXPECT_EQ(zoomed.setDpi(150), PublicationExporter::Success);
    EXPECT_EQ(zoomed.pixelSize(), QSize(visible.width(), visible.height()));
}

TEST(PublicationExport, PictureThatCannotBeMadeIsReported)
{
    Publication p(400, 300, 100.0);
    ASSERT_EQ(p.exporter->setDpi(400), PublicationExporter::Success);
    bool written = true;
    {
        // Room for the scene, none for the magnified image.
        const AllocationCeiling ceiling(1 << 21);
        written = p.exporter->exportImage(nullptr);
    }
    EXPECT_FALSE(written);
    EXPECT_TRUE(p.written.isEmpty());
    ASSERT_EQ(p.dialogs.messages().size(), 1);
    EXPECT_EQ(p.dialogs.messages()[0].title, QStringLiteral("Export Error"));
    // With the memory there, the same export goes through.
    EXPECT_TRUE(p.exporter->exportImage(nullptr));
    ASSERT_EQ(p.written.size(), 1);
    EXPECT_EQ(p.written[0].size(), QSize(1600, 1200));
}

TEST(PublicationExport, OverlaysEndingInsideAPixelNeedNoExtraResolution)
{
    Publication p(800, 600, 100.0);
    QString error;
    ASSERT_GE(p.document->laneAndBandController()->detectLanes(error, nullptr), 0) << error.toStdString();
    // A lane label, written at 45 degrees, ends inside a pixel.
    OstrelNative::LaneFrame labelled(*p.document->laneAndBandManager()->laneFrame(0));
    labelled.lanes().front()->setLabel(L"Sample");
    p.document->pushUndoCommand(new LaneAndBandUndo(labelled, LaneAndBandUndo::SetLaneLabel));
    PublicationExporter exporter(p.params.get(), p.document.get(), nullptr);
    const QRectF bounds = exporter.entireRect();
    // The lane labels above the image end inside a pixel.
    ASSERT_LT(bounds.top(), 0.0);
    ASSERT_NE(bounds.height(), std::floor(bounds.height()));
    ASSERT_EQ(exporter.setDpi(100), PublicationExporter::Success);
    EXPECT_EQ(exporter.pixelSize(), QSize(int(bounds.width()), int(bounds.height())));
    // At the image's own resolution the picture has every pixel of the image.
    EXPECT_EQ(exporter.validate(), PublicationExporter::Success);
    ASSERT_EQ(exporter.setDpi(99), PublicationExporter::Success);
    EXPECT_EQ(exporter.validate(), PublicationExporter::ResolutionBelowImage);
}

// Lanes and volumes are drawn with the same one-image-pixel line, so in a
// picture made larger than the image a volume's outline is as wide as a lane
// edge beside it: both grow with the picture.
TEST(PublicationExport, VolumeOutlinesAsWideAsLaneEdges)
{
    Publication p(400, 300, 100.0);
    QString error;
    ASSERT_GE(p.document->laneAndBandController()->detectLanes(error, nullptr), 0) << error.toStdString();
    // Only lanes and volumes, in the lanes' and volumes' blue over a grey image.
    DisplaySettings display = p.document->displaySettings();
    display.showAnnotations = display.showLaneFrame = display.showBands = display.showLaneLabels = false;
    display.showBandsAttributes = display.showMWLegend = display.showVolumesLabel = false;
    p.document->setDisplaySettings(display);
    const OstrelNative::Lane& lane = *p.document->laneAndBandManager()->laneFrame(0)->lanes().at(1);
    const OstrelNative::FloatPoint middle = lane.pointAt(0.5, OstrelNative::Lane::CentreLine);
    const OstrelNative::IntPoint centre{int32_t(middle.x), int32_t(middle.y)};
    const double laneEdge = lane.pointAt(0.5, OstrelNative::Lane::LeftEdge).x;
    const int radius = 12;
    ASSERT_GT(centre.x - laneEdge, radius + 10.0);
    OstrelNative::Volume volume(-1, OstrelNative::Volume::ShapeRound, OstrelNative::Volume::KindUnknown);
    volume.moveTo(centre);
    volume.setRadius(radius);
    p.document->volumeController()->addVolume(volume, VolumeUndo::AddRound);

    // The run of blue pixels on a row that holds the one nearest to x.
    const auto blueRun = [](const QImage& picture, int row, double x) {
        const auto blue = [&](int at) {
            return at >= 0 && at < picture.width() && picture.pixel(at, row) == qRgb(0, 0, 255);
        };
        int start = -1;
        for (int d = 0; d < 4 && start < 0; ++d) {
            if (blue(int(x) - d))
                start = int(x) - d;
            else if (blue(int(x) + d))
                start = int(x) + d;
        }
        if (start < 0)
            return 0;
        int left = start, right = start;
        while (blue(left - 1))
            --left;
        while (blue(right + 1))
            ++right;
        return right - left + 1;
    };
    for (const int dpi : {100, 800}) {
        ASSERT_EQ(p.exporter->setDpi(dpi), PublicationExporter::Success);
        const QImage picture = p.exporter->renderImage();
        ASSERT_FALSE(picture.isNull()) << dpi;
        saveShot(picture, QStringLiteral("publication-outlines-%1dpi.png").arg(dpi));
        const QRectF source = p.exporter->sourceRect();
        const double s = picture.width() / source.width();
        const int row = int((centre.y - source.top()) * s + s / 2.0);
        const int laneWidth = blueRun(picture, row, (laneEdge - source.left()) * s);
        const int volumeWidth = blueRun(picture, row, (centre.x - radius - source.left()) * s);
        const int expected = dpi / 100;
        EXPECT_NEAR(laneWidth, expected, expected / 8) << dpi;
        EXPECT_NEAR(volumeWidth, laneWidth, expected / 8) << dpi;
    }
}

// On a dark gel the molecular-weight legend is drawn white. Its labels, left
// and right, reach past the image onto the white the picture is filled with,
// where they are drawn black: "250" prints whole, not as "50". On the image
// they stay white, as on screen.
TEST(PublicationExport, LegendLabelsReadOnWhatTheyAreDrawnOn)
{
    Publication p(400, 300, 100.0);
    // The legend follows the bands of a standard lane: a frame's standard
    // points are worked out again from its standard lanes whenever it is
    // stored, so the first lane's bands carry a two-value ladder.
    LaneAndBandController* controller = p.document->laneAndBandController();
    QString error;
    const int32_t id = controller->detectLanes(error, nullptr);
    ASSERT_GE(id, 0) << error.toStdString();
    controller->detectBands(ProtocolSettings(), id, -1, nullptr);
    OstrelNative::Standard ladder(L"Ladder", OstrelNative::Standard::ProteinStandard, OstrelNative::Standard::UnitsKDa);
    ladder.addValue({L"", 250.0f, false});
    ladder.addValue({L"", 100.0f, false});
    ASSERT_TRUE(controller->analyzeMolecularWeight(*p.document->laneAndBandManager()->findLaneFrame(id), "1", ladder,
                                                   0, error))
        << error.toStdString();
    OstrelNative::LaneFrame frame(*p.document->laneAndBandManager()->findLaneFrame(id));
    ASSERT_EQ(frame.standardPoints().size(), 2u);
    // The frame's left side 20 pixels into the image: the left labels begin
    // on the white left of the image and end on the gel, and the right
    // labels, as wide a frame, begin on the gel and end right of it.
    frame.moveBy(20.0f - frame.sidePointAt(frame.standardPoints().front().positions.front(), false).x, 0.0f);
    p.document->pushUndoCommand(new LaneAndBandUndo(frame, LaneAndBandUndo::MoveAllLanes));
    ASSERT_EQ(p.document->laneAndBandManager()->findLaneFrame(id)->standardPoints().size(), 2u);
    DisplaySettings display = p.document->displaySettings();
    display.showMWLegend = true;
    p.document->setDisplaySettings(display);

    // Where the labels lie, from a rendering of the same document: the parts
    // beside the image and the parts on it.
    QList<QRectF> offImage, onImage;
    {
        SceneRendering scene(p.params.get(), p.document.get());
        const QRectF image = scene.imageItem()->sceneBoundingRect();
        for (QGraphicsItem* item : scene.items()) {
            if (item->type() != GraphicsLaneFrameItem::Type)
                continue;
            for (QGraphicsItem* legend : static_cast<GraphicsLaneFrameItem*>(item)->legendItems()) {
                auto* text = dynamic_cast<QGraphicsSimpleTextItem*>(legend);
                if (!text)
                    continue;
                ASSERT_EQ(text->brush().color(), QColor(Qt::white)) << "a dark gel's legend";
                const QRectF bounds = text->sceneBoundingRect();
                if (bounds.left() < image.left() - 2.0)
                    offImage << QRectF(bounds.topLeft(), QPointF(image.left() - 1.0, bounds.bottom()));
                if (bounds.right() > image.right() + 2.0)
                    offImage << QRectF(QPointF(image.right() + 1.0, bounds.top()), bounds.bottomRight());
                const QRectF on = bounds.intersected(image.adjusted(1.0, 0.0, -1.0, 0.0));
                if (on.width() > 2.0)
                    onImage << on;
            }
        }
    }
    ASSERT_EQ(offImage.size(), 4) << "every label reaches past the image";
    ASSERT_GE(onImage.size(), 2);

    // An exporter takes the picture's bounds when it opens, so it opens on
    // the legend, as the dialog does.
    PublicationExporter exporter(p.params.get(), p.document.get(), {});
    ASSERT_EQ(exporter.setDpi(200), PublicationExporter::Success);
    const QImage picture = exporter.renderImage();
    ASSERT_FALSE(picture.isNull());
    saveShot(picture, QStringLiteral("publication-dark-gel-legend.png"));
    const QRectF source = exporter.sourceRect();
    const double s = picture.width() / source.width();
    const auto count = [&](const QRectF& sceneRect, auto&& counted) {
        const QRect r = QRectF((sceneRect.left() - source.left()) * s, (sceneRect.top() - source.top()) * s,
                               sceneRect.width() * s, sceneRect.height() * s)
                            .toAlignedRect()
                            .intersected(picture.rect());
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                n += counted(qGray(picture.pixel(x, y)));
        return n;
    };
    for (const QRectF& part : offImage)
        EXPECT_GT(count(part, [](int grey) { return grey < 96; }), 20) << "dark strokes on the white";
    int white = 0;
    for (const QRectF& part : onImage)
        white += count(part, [](int grey) { return grey > 240; });
    EXPECT_GT(white, 40) << "white strokes on the gel";
}
