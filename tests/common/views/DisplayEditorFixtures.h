// A one-channel document with a rising ramp of values, shown in an image view
// of a fixed viewport size, for the display editors' tests.
#pragma once

#include "TemporaryHome.h"
#include "ViewTestTools.h"

#include "document/ScanDataItem.h"
#include "document/ScanImage.h"
#include "image/RawImage.h"
#include "views/ImageZoomViewWidget.h"

#include <QDir>
#include <QImage>
#include <QString>

#include <memory>

namespace DisplayEditorTest {

inline ScanImage* rampImage(int32_t w, int32_t h, uint16_t maxValue = 4095)
{
    ScanImage* image = ScanImage::newScanImage(w, h, maxValue, true);
    OstrelNative::RawImageClaim claim(*image->rawImage());
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            claim.setPixel(x, y, static_cast<uint16_t>(100 + (x * 3 + y * 5) % 3900));
    image->setUnits(QStringLiteral("counts"));
    return image;
}

struct DocumentView
{
    TemporaryHome home;
    std::unique_ptr<ScanDataItem> document;
    ImageZoomViewWidget view;

    explicit DocumentView(int32_t w = 400, int32_t h = 300, QSize viewport = QSize(200, 150))
        : document(std::make_unique<ScanDataItem>(QStringLiteral("Gel")))
    {
        document->addChannel(rampImage(w, h));
        ViewTest::setViewportSize(view, viewport);
        view.showChannel(*document, 0);
    }
};

// Saves a picture where the run asked for pictures (LUMISTO_SCREENSHOT_DIR).
inline void keepScreenshot(const QImage& shot, const QString& name)
{
    if (qEnvironmentVariableIsSet("LUMISTO_SCREENSHOT_DIR"))
        shot.save(QDir(qEnvironmentVariable("LUMISTO_SCREENSHOT_DIR")).filePath(name));
}

// How many pixels of the picture are of a colour other than the one given.
inline int pixelsOtherThan(const QImage& image, QRgb colour)
{
    int n = 0;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            n += (rgb.pixel(x, y) & 0xFFFFFF) != (colour & 0xFFFFFF);
    return n;
}

} // namespace DisplayEditorTest
