// "Export for Publication": the document image with the overlays the user sees,
// rendered at a chosen print resolution and physical size and saved as an
// ordinary picture file for papers and slides. The source is the whole image
// with its overlays or the part the view shows; the size is kept in
// centimetres, the resolution in dots per inch, and the saved picture records
// that resolution.
//
// The file itself is written by the function handed in (the program's image
// file export, which asks for the name and the format): the file layer sits
// above this one.
#pragma once

#include <QImage>
#include <QRectF>
#include <QSize>

#include <cstdint>
#include <functional>

class ImageParamHelper;
class QWidget;
class ScanDataItem;

class PublicationExporter
{
public:
    // Writes a picture for a document, asking the user where; true when written.
    using ImageFileWriter = std::function<bool(const QImage& image, const ScanDataItem* document, QWidget* parent)>;

    enum Result {
        Success = 0,
        ResolutionOutOfRange = 1,
        SizeOutOfRange = 2,
        ImageTooLarge = 3,
        ResolutionBelowImage = 4,
    };

    static constexpr int kMinDpi = 72;
    static constexpr int kMaxDpi = 1200;
    static constexpr double kMinCm = 1.0;
    static constexpr double kMaxCm = 100.0;
    // 400 MB at 4 bytes a pixel (1024 bytes a kilobyte, 1000 kilobytes a megabyte).
    static constexpr int64_t kMaxPixels = 102400000;

    // Measures both sources, selects the entire image at 300 dpi and its
    // physical size (-1 by -1 cm when the image has none).
    PublicationExporter(ImageParamHelper* params, ScanDataItem* document, ImageFileWriter writer);
    virtual ~PublicationExporter();
    PublicationExporter(const PublicationExporter&) = delete;
    PublicationExporter& operator=(const PublicationExporter&) = delete;

    // Each answers a Result; a refused value changes nothing.
    int setDpi(int dpi);
    int setSize(double widthCm, double heightCm);
    // The other side follows the source's aspect ratio.
    int setWidth(double widthCm);
    int setHeight(double heightCm);
    // Selects the source and resets the size to its physical size.
    int setSource(bool entireImage);

    bool useCurrentView() const { return mUseCurrentView; }
    int dpi() const { return mDpi; }
    double widthCm() const { return mWidthCm; }
    double heightCm() const { return mHeightCm; }
    // Scene bounds of the whole image with its overlays, and the same cut to
    // the part of the image the view shows.
    QRectF entireRect() const { return mEntireRect; }
    QRectF currentViewRect() const { return mCurrentViewRect; }
    QRectF sourceRect() const { return mUseCurrentView ? mCurrentViewRect : mEntireRect; }

    // The picture's size in whole pixels.
    QSize pixelSize() const;
    int64_t pixelCount() const;
    int64_t byteSize() const;
    int validate() const;

    // The rendered picture, recording the resolution; null when the settings
    // are not valid or the picture cannot be allocated.
    QImage renderImage() const;
    // Renders and hands the picture to the writer; true when a file was
    // written. A picture that cannot be made is reported here.
    bool exportImage(QWidget* parent);

private:
    ImageParamHelper* mParams;
    ScanDataItem* mDocument;
    ImageFileWriter mWriter;
    bool mUseCurrentView = false;
    int mDpi = 300;
    double mWidthCm = -1.0;
    double mHeightCm = -1.0;
    QRectF mEntireRect;
    QRectF mCurrentViewRect;
};
