// The flips, turns, inversion, crop and free rotation of a document's image:
// each on a ramp (value = x + 1000 y), so any shift, mirror or transposition
// shows in the pixels, with the physical size following; and undo on an
// analysed gel gives back pixels, size and measurements exactly.
#include "views/CropImageCommand.h"
#include "views/ImageToolsCommand.h"
#include "views/RotateImageCommand.h"

#include "controllers/LaneAndBandController.h"
#include "document/LaneAndBandManager.h"
#include "document/ScanDataItem.h"
#include "document/ScanImage.h"
#include "document/UndoStack.h"
#include "document/VolumeManager.h"
#include "protocols/ProtocolSettings.h"

#include "../document/DocumentFixtures.h"
#include "ImageFixtures.h"
#include "ScriptedDialogs.h"
#include "VolumeFixtures.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <cmath>
#include <functional>
#include <memory>

namespace {

uint16_t ramp(int32_t x, int32_t y)
{
    return static_cast<uint16_t>(x + 1000 * y);
}

std::unique_ptr<ScanDataItem> rampDocument(int32_t width, int32_t height, float widthMm, float heightMm)
{
    auto document = std::make_unique<ScanDataItem>("ramp");
    ScanImage* image = ScanImage::newScanImage(width, height, 65535, true);
    {
        OstrelNative::RawImageClaim claim(*image->rawImage());
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                claim.setPixel(x, y, ramp(x, y));
    }
    image->setDataCeiling(4095);
    image->setSizeMm(widthMm, heightMm);
    document->addChannel(image);
    return document;
}

ScanImage* imageOf(const ScanDataItem& document)
{
    return document.channelImage(0);
}

struct Expected
{
    int32_t width;
    int32_t height;
    float widthMm;
    float heightMm;
    std::function<uint16_t(int32_t, int32_t)> value;
};

void expectImage(const ScanDataItem& document, const Expected& expected)
{
    const ScanImage* image = imageOf(document);
    ASSERT_EQ(image->width(), expected.width);
    ASSERT_EQ(image->height(), expected.height);
    EXPECT_FLOAT_EQ(image->widthMm(), expected.widthMm);
    EXPECT_FLOAT_EQ(image->heightMm(), expected.heightMm);
    OstrelNative::RawImageConstClaim claim(*image->rawImage());
    for (int32_t y = 0; y < expected.height; ++y)
        for (int32_t x = 0; x < expected.width; ++x)
            ASSERT_EQ(claim.pixel(x, y), expected.value(x, y)) << "at " << x << ", " << y;
}

TEST(ImageEditCommands, EachEditOnARampAndItsUndo)
{
    constexpr int32_t W = 7, H = 4;
    struct Case
    {
        const char* name;
        std::function<UndoCommand*()> make;
        QString text;
        Expected expected;
    };
    const Case cases[] = {
        {"vertical flip", [] { return new ImageToolsCommand(ImageToolsCommand::VerticalFlip); }, "Vertical Flip",
         {W, H, 70.0f, 40.0f, [](int32_t x, int32_t y) { return ramp(x, H - 1 - y); }}},
        {"horizontal flip", [] { return new ImageToolsCommand(ImageToolsCommand::HorizontalFlip); },
         "Horizontal Flip", {W, H, 70.0f, 40.0f, [](int32_t x, int32_t y) { return ramp(W - 1 - x, y); }}},
        // A left turn brings the top edge to the left: the top-right corner
        // becomes the top-left one.
        {"rotate left", [] { return new ImageToolsCommand(ImageToolsCommand::RotateLeft); }, "Rotate 90 Left",
         {H, W, 40.0f, 70.0f, [](int32_t x, int32_t y) { return ramp(W - 1 - y, x); }}},
        {"rotate right", [] { return new ImageToolsCommand(ImageToolsCommand::RotateRight); }, "Rotate 90 Right",
         {H, W, 40.0f, 70.0f, [](int32_t x, int32_t y) { return ramp(y, H - 1 - x); }}},
        {"rotate 180", [] { return new ImageToolsCommand(ImageToolsCommand::Rotate180); }, "Rotate 180",
         {W, H, 70.0f, 40.0f, [](int32_t x, int32_t y) { return ramp(W - 1 - x, H - 1 - y); }}},
        {"invert", [] { return new ImageToolsCommand(ImageToolsCommand::InvertData); }, "Invert Data",
         {W, H, 70.0f, 40.0f, [](int32_t x, int32_t y) { return static_cast<uint16_t>(65535 - ramp(x, y)); }}},
        // Columns 1 to 4 of rows 2 and 3.
        {"crop", [] { return new CropImageCommand(OstrelNative::PixelRect{1, 3, 4, 2}); }, "Crop Image",
         {4, 2, 40.0f, 20.0f, [](int32_t x, int32_t y) { return ramp(x + 1, y + 2); }}},
        // A crop reaching past the image keeps only what lies inside.
        {"crop past the edge", [] { return new CropImageCommand(OstrelNative::PixelRect{5, 9, 12, 1}); },
         "Crop Image", {2, 3, 20.0f, 30.0f, [](int32_t x, int32_t y) { return ramp(x + 5, y + 1); }}},
        {"free rotation by 0", [] { return new RotateImageCommand(0.0, nullptr); }, "Rotate Image",
         {W, H, 70.0f, 40.0f, [](int32_t x, int32_t y) { return ramp(x, y); }}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto document = rampDocument(W, H, 70.0f, 40.0f);
        const QString history = imageOf(*document)->history();
        QSignalSpy changed(document.get(), &ScanDataItem::imageDataChanged);
        document->pushUndoCommand(c.make());
        EXPECT_EQ(document->undoStack()->undoText(), c.text);
        expectImage(*document, c.expected);
        ASSERT_EQ(changed.count(), 1);
        EXPECT_EQ(changed[0][2].toBool(), c.text == "Invert Data");

        document->undoStack()->undo();
        expectImage(*document, {W, H, 70.0f, 40.0f, ramp});
        EXPECT_EQ(imageOf(*document)->history(), history);
        EXPECT_EQ(changed.count(), 2);

        document->undoStack()->redo();
        expectImage(*document, c.expected);
    }
}

TEST(ImageEditCommands, HistoryAndDataCeiling)
{
    auto document = rampDocument(7, 4, 70.0f, 40.0f);
    document->pushUndoCommand(new ImageToolsCommand(ImageToolsCommand::VerticalFlip));
    EXPECT_TRUE(imageOf(*document)->history().trimmed().endsWith(": Vertical Flip"));
    EXPECT_EQ(imageOf(*document)->history().count('\n'), 1);

    // An inverted image saturates only at its maximum; undo gives the old ceiling back.
    document->pushUndoCommand(new ImageToolsCommand(ImageToolsCommand::InvertData));
    EXPECT_EQ(imageOf(*document)->dataCeiling(), 65535);
    EXPECT_EQ(imageOf(*document)->history().count('\n'), 2);
    document->undoStack()->undo();
    EXPECT_EQ(imageOf(*document)->dataCeiling(), 4095);
    EXPECT_EQ(imageOf(*document)->history().count('\n'), 1);
    document->undoStack()->undo();
    EXPECT_TRUE(imageOf(*document)->history().isEmpty());

    // Crops and free rotations write no history line.
    document->pushUndoCommand(new CropImageCommand(OstrelNative::PixelRect{0, 1, 1, 0}));
    document->pushUndoCommand(new RotateImageCommand(0.3, nullptr));
    EXPECT_TRUE(imageOf(*document)->history().isEmpty());
}

TEST(ImageEditCommands, CropAndQuarterTurnFollowThePhysicalSize)
{
    auto document = rampDocument(200, 60, 50.0f, 15.0f);
    // 50 x 40 pixels of a 0.25 mm pixel.
    document->pushUndoCommand(new CropImageCommand(OstrelNative::PixelRect{10, 59, 59, 20}));
    EXPECT_EQ(imageOf(*document)->width(), 50);
    EXPECT_EQ(imageOf(*document)->height(), 40);
    EXPECT_FLOAT_EQ(imageOf(*document)->widthMm(), 12.5f);
    EXPECT_FLOAT_EQ(imageOf(*document)->heightMm(), 10.0f);

    // A rectangle wholly outside, or with its corners out of order, changes nothing and is not kept.
    const int commands = document->undoStack()->count();
    document->pushUndoCommand(new CropImageCommand(OstrelNative::PixelRect{300, 400, 310, 390}));
    document->pushUndoCommand(new CropImageCommand(OstrelNative::PixelRect{20, 5, 10, 10}));
    EXPECT_EQ(imageOf(*document)->width(), 50);
    document->undoStack()->undo();
    document->undoStack()->undo();
    document->undoStack()->undo();
    EXPECT_LE(document->undoStack()->index(), commands);
    EXPECT_EQ(imageOf(*document)->width(), 200);
    EXPECT_FLOAT_EQ(imageOf(*document)->widthMm(), 50.0f);
}

TEST(ImageEditCommands, UndoOfAnEditThatNeverRanChangesNothing)
{
    auto document = rampDocument(7, 4, 70.0f, 40.0f);
    CropImageCommand crop(OstrelNative::PixelRect{1, 3, 4, 2});
    crop.setDocument(document.get());
    RotateImageCommand rotate(0.5, nullptr);
    rotate.setDocument(document.get());
    QSignalSpy changed(document.get(), &ScanDataItem::imageDataChanged);
    crop.undo();
    rotate.undo();
    EXPECT_EQ(changed.count(), 0);
    expectImage(*document, {7, 4, 70.0f, 40.0f, ramp});
}

// A positive angle turns the picture counter-clockwise on the screen about its
// centre, so a quarter turn equals the left turn, pixel for pixel. (The
// library turns about the pixel at half the size, so an image of even width
// comes out one column off a true quarter turn; odd widths are exact.)
TEST(ImageEditCommands, FreeRotationByAQuarterTurnMatchesTheLeftTurn)
{
    for (const auto& size : {std::pair<int32_t, int32_t>{9, 5}, {7, 4}, {11, 11}}) {
        SCOPED_TRACE(testing::Message() << size.first << " x " << size.second);
        auto document = rampDocument(size.first, size.second, 2.0f * size.first, 2.0f * size.second);
        document->pushUndoCommand(new RotateImageCommand(M_PI / 2.0, nullptr));
        const int32_t W = size.first, H = size.second;
        expectImage(*document, {H, W, 2.0f * H, 2.0f * W, [W](int32_t x, int32_t y) { return ramp(W - 1 - y, x); }});
        document->undoStack()->undo();
        expectImage(*document, {W, H, 2.0f * W, 2.0f * H, ramp});
    }
}

// On a ramp, bilinear sampling is exact: an output pixel whose source point
// lies inside the image holds x + 1000 y of that point, rounded.
TEST(ImageEditCommands, FreeRotationByASmallAngleSamplesTheTurnedRamp)
{
    constexpr int32_t W = 41, H = 31;
    const double angle = 5.0 * M_PI / 180.0;
    auto document = rampDocument(W, H, 41.0f, 31.0f);
    document->pushUndoCommand(new RotateImageCommand(angle, nullptr));
    const ScanImage* image = imageOf(*document);
    const int32_t newW = image->width(), newH = image->height();
    // The bounding box of the turned picture.
    EXPECT_NEAR(newW, W * std::cos(angle) + H * std::sin(angle), 1.5);
    EXPECT_NEAR(newH, W * std::sin(angle) + H * std::cos(angle), 1.5);
    // Square pixels of 1 mm stay 1 mm.
    EXPECT_NEAR(image->widthMm(), newW, 1e-3);
    EXPECT_NEAR(image->heightMm(), newH, 1e-3);

    OstrelNative::RawImageConstClaim claim(*image->rawImage());
    int inside = 0, outside = 0;
    for (int32_t row = 0; row < newH; ++row) {
        for (int32_t col = 0; col < newW; ++col) {
            const double dx = col - newW / 2, dy = row - newH / 2;
            const double xs = W / 2 + dx * std::cos(angle) - dy * std::sin(angle);
            const double ys = H / 2 + dx * std::sin(angle) + dy * std::cos(angle);
            if (xs >= 0.0 && xs <= W - 1.0 && ys >= 0.0 && ys <= H - 1.0) {
                ASSERT_NEAR(claim.pixel(col, row), xs + 1000.0 * ys, 0.5 + 1e-6) << col << ", " << row;
                ++inside;
            } else if (xs < -1.0 || xs > W || ys < -1.0 || ys > H) {
                ASSERT_EQ(claim.pixel(col, row), 0) << col << ", " << row;
                ++outside;
            }
        }
    }
    EXPECT_GT(inside, W * H * 8 / 10);
    // The corners of the bounding box lie beyond the turned picture.
    EXPECT_GT(outside, 4);
}

TEST(ImageEditCommands, FreeRotationOfAnImageWithoutPhysicalSize)
{
    auto document = rampDocument(9, 5, 0.0f, 0.0f);
    document->pushUndoCommand(new RotateImageCommand(M_PI / 2.0, nullptr));
    expectImage(*document, {5, 9, 0.0f, 0.0f, [](int32_t x, int32_t y) { return ramp(8 - y, x); }});
}

struct AnalysisState
{
    std::vector<uint16_t> pixels;
    int32_t width, height;
    float widthMm, heightMm;
    QString lanes;
    double volume, maximum, background;

    bool operator==(const AnalysisState& o) const
    {
        return pixels == o.pixels && width == o.width && height == o.height && widthMm == o.widthMm
            && heightMm == o.heightMm && lanes == o.lanes && volume == o.volume && maximum == o.maximum
            && background == o.background;
    }
};

AnalysisState stateOf(const ScanDataItem& document)
{
    const ScanImage* image = document.channelImage(0);
    const OstrelNative::Volume* volume = document.volumeManager()->findVolume(1);
    return {LumistoTest::pixels(*image->rawImage()),
            image->width(),
            image->height(),
            image->widthMm(),
            image->heightMm(),
            LumistoTest::describe(*document.laneAndBandManager()),
            volume->volume(),
            volume->maximum(),
            volume->meanBorderValue()};
}

// The lane frames and volumes keep their places and are measured again on the
// edited pixels; undo measures them on the original pixels, with the same results.
TEST(ImageEditCommands, UndoRestoresPixelsSizeAndAnalysisExactly)
{
    // A lane that a turn or crop leaves outside the image is reported, not fatal.
    ScriptedDialogs dialogs;
    LumistoTest::SyntheticGelOptions options;
    options.laneCount = 6;
    options.seed = 5;
    auto document = LumistoTest::documentOnGel(options, 160.0f, 120.0f);
    QString error;
    const int32_t id = document->laneAndBandController()->detectLanes(error, nullptr);
    ASSERT_GE(id, 0) << error.toStdString();
    document->laneAndBandController()->detectBands(ProtocolSettings(), id, -1, nullptr);
    ASSERT_TRUE(document->volumeManager()->mAddVolume(LumistoTest::rectangleVolume(300, 200, 40, 30, 0.0)));
    // The measurements as the edits' undo makes them: on the current pixels.
    document->imageDataModified(0, false);
    const AnalysisState before = stateOf(*document);
    const int32_t w = before.width, h = before.height;

    const std::function<UndoCommand*()> edits[] = {
        [] { return new ImageToolsCommand(ImageToolsCommand::VerticalFlip); },
        [] { return new ImageToolsCommand(ImageToolsCommand::RotateLeft); },
        [] { return new ImageToolsCommand(ImageToolsCommand::RotateRight); },
        [] { return new ImageToolsCommand(ImageToolsCommand::InvertData); },
        [w, h] { return new CropImageCommand(OstrelNative::PixelRect{20, h - 30, w - 40, 10}); },
        [] { return new RotateImageCommand(0.1, nullptr); },
    };
    for (const auto& edit : edits) {
        document->pushUndoCommand(edit());
        SCOPED_TRACE(document->undoStack()->undoText().toStdString());
        EXPECT_FALSE(stateOf(*document) == before);
        document->undoStack()->undo();
        EXPECT_TRUE(stateOf(*document) == before);
        EXPECT_EQ(stateOf(*document).lanes, before.lanes);
    }
}

} // namespace
