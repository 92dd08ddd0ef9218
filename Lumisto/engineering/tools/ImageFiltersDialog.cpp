/*
 * Lets the user choose a filter and kernel size and applies them to whichever document is active
 * at the click. Ordinary filters go to the document's undo stack as an ImageFiltersCommand. The
 * FFT entry instead goes through runFftTest, which parses the argument text with parseBandPass,
 * filters a pixel copy in fftBandPass and opens the result as a new document. The argument field
 * serves both uses, as a single count or as a pair of radii.
 */
#include "tools/ImageFiltersDialog.h"

#include "tools/ToolSupport.h"

#include "controllers/ImageFiltersCommand.h"
#include "document/ScanDataItem.h"
#include "document/ScanImage.h"
#include "system/Exception.h"
#include "widgets/ApplicationWindow.h"

#include "ui_ImageFiltersDialog.h"

#include <QDebug>

#include <CImg.h>

#include <algorithm>
#include <new>

using cimg_library::CImg;
using cimg_library::CImgList;

ImageFiltersDialog::ImageFiltersDialog(QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags | Qt::WindowTitleHint | Qt::WindowSystemMenuHint), ui(new Ui::ImageFiltersDialog)
{
    ui->setupUi(this);
    setWindowTitle(tr("Image Filters"));
    // The dialog deletes itself when closed, so it must be created with new and not used
    // afterwards.
    setAttribute(Qt::WA_DeleteOnClose);

    ApplicationWindow* app = ToolSupport::application();
    // The window type lives above this layer: a by-name connection.
    if (app)
        connect(app, SIGNAL(activeDocumentChanged(DocumentWindow*, DocumentWindow*)), this,
                SLOT(onActiveDocumentChanged(DocumentWindow*, DocumentWindow*)));
    // Called directly for the starting state, because the signal arrives only with the next change
    // of document.
    onActiveDocumentChanged(app ? app->activeDocumentWindow() : nullptr, nullptr);

    // setupUi has already connected the on_ slots by name, so filling the box would otherwise run
    // the index handler. With the signal blocked, the argument field is disabled by hand below, to
    // suit the first filter.
    const QSignalBlocker blocker(ui->filterComboBox);
    for (int kind = ImageFiltersCommand::MeanCircular; kind <= ImageFiltersCommand::KNearestNeighbour; ++kind)
        ui->filterComboBox->addItem(ImageFiltersCommand::filterName(kind), kind);
    ui->filterComboBox->addItem(tr("FFT Test"), kFftTest);
    // Only odd sizes are offered, 3 to 31, so a kernel has a centre pixel.
    for (int k = 3; k <= 31; k += 2)
        ui->kernelComboBox->addItem(ImageFiltersCommand::sizeText(k), k);
    ui->filterComboBox->setCurrentIndex(0);
    ui->kernelComboBox->setCurrentIndex(0);
    ui->argSizeLabel->setEnabled(false);
    ui->argSizeLineEdit->setEnabled(false);
}

ImageFiltersDialog::~ImageFiltersDialog() = default;

void ImageFiltersDialog::onActiveDocumentChanged(DocumentWindow* current, DocumentWindow* previous)
{
    Q_UNUSED(previous);
    ApplicationWindow* app = ToolSupport::application();
    // Without a current window or application the document is null, which empties the label and
    // disables Apply.
    ScanDataItem* document = current && app ? app->documentOf(current) : nullptr;
    ui->imageNameLabel->setText(document ? document->name() : QString());
    ui->applyPushButton->setEnabled(document != nullptr);
}

void ImageFiltersDialog::on_filterComboBox_currentIndexChanged(int index)
{
    const int kind = ui->filterComboBox->itemData(index).toInt();
    const bool needsArgument = kind == ImageFiltersCommand::KNearestNeighbour || kind == kFftTest;
    ui->argSizeLabel->setEnabled(needsArgument);
    ui->argSizeLineEdit->setEnabled(needsArgument);
}

void ImageFiltersDialog::on_applyPushButton_clicked()
{
    ScanDataItem* document = ToolSupport::activeDocument(ToolSupport::application());
    if (!document)
        return;
    const int kind = ui->filterComboBox->currentData().toInt();
    // Branches off before the number is parsed, since the band-pass argument is two numbers and
    // would fail as one.
    if (kind == kFftTest) {
        runFftTest();
        return;
    }
    const int size = ui->kernelComboBox->currentData().toInt();
    bool ok = false;
    int count = ui->argSizeLineEdit->text().toInt(&ok, 10);
    // Unreadable or empty text counts as 0, and isValidSize decides whether the chosen filter
    // accepts that.
    if (!ok)
        count = 0;
    if (!ImageFiltersCommand::isValidSize(kind, size, count)) {
        ToolSupport::showError(this, tr("Invalid Filter Size"));
        return;
    }
    // The document's undo stack runs the filter and reports its failures.
    document->pushUndoCommand(new ImageFiltersCommand(kind, size, count));
}

void ImageFiltersDialog::on_closePushButton_clicked()
{
    accept();
}

bool ImageFiltersDialog::parseBandPass(const QString& text, int* rmin, int* rmax)
{
    // Keeping empty parts makes the format strict: "5 20" gives two parts, but a second blank
    // between the numbers gives three and is refused. "0 256" passes and "20 20" does not. The
    // outputs are written only on success.
    const QStringList parts = text.split(QLatin1Char(' '), Qt::KeepEmptyParts);
    if (parts.size() != 2)
        return false;
    bool okMin = false;
    bool okMax = false;
    const int low = parts.at(0).toInt(&okMin, 10);
    const int high = parts.at(1).toInt(&okMax, 10);
    if (!okMin || !okMax || low < 0 || low >= high || high > 256)
        return false;
    *rmin = low;
    *rmax = high;
    return true;
}

std::vector<uint16_t> ImageFiltersDialog::fftBandPass(const uint16_t* pixels, int32_t width, int32_t height,
                                                      uint16_t maxValue, int rmin, int rmax)
{
    const CImg<uint16_t> image(pixels, static_cast<unsigned>(width), static_cast<unsigned>(height), 1, 1, false);
    // The list holds the real part at index 0 and the imaginary part at 1, both as float. For 4096
    // x 4096 pixels the two take 128 MiB.
    CImgList<float> spectrum = image.get_FFT();
    const int cx = width / 2;
    const int cy = height / 2;
    // Zero frequency moves to the middle, where the annulus is centred.
    spectrum[0].shift(cx, cy, 0, 0, 2);
    // Boundary mode 2 wraps around, so no coefficient is lost and the opposite shift after masking
    // restores the layout exactly, for odd sizes too.
    spectrum[1].shift(cx, cy, 0, 0, 2);

    CImg<unsigned char> mask(static_cast<unsigned>(width), static_cast<unsigned>(height), 1, 1, 0);
    const unsigned char one = 1;
    const unsigned char zero = 0;
    // The larger disc has to be drawn first, as it would otherwise cover the hole. With radii 5
    // and 20 on a 512 x 512 image, the coefficient at (266, 256) is 10 from the centre (256, 256)
    // and is kept. An rmin of 0 still clears the centre point, and with it the mean brightness.
    mask.draw_circle(cx, cy, rmax, &one);
    mask.draw_circle(cx, cy, rmin, &zero);

    for (int part = 0; part < 2; ++part) {
        // Both parts get the same mask, so a kept frequency retains its phase and a dropped one
        // vanishes entirely.
        spectrum[part].mul(mask);
        spectrum[part].shift(-cx, -cy, 0, 0, 2);
    }
    CImg<float>::FFT(spectrum[0], spectrum[1], true);
    // Without the zero frequency the values swing around 0, so the smallest is mapped to 0 and the
    // largest to maxValue. The clamp below catches rounding beyond these ends before the cast to
    // uint16_t.
    spectrum[0].normalize(0.0f, static_cast<float>(maxValue));

    std::vector<uint16_t> result(static_cast<size_t>(width) * static_cast<size_t>(height));
    const float* source = spectrum[0].data();
    const float ceiling = static_cast<float>(maxValue);
    for (size_t i = 0; i < result.size(); ++i)
        result[i] = static_cast<uint16_t>(std::clamp(source[i], 0.0f, ceiling));
    return result;
}

void ImageFiltersDialog::runFftTest()
{
    int rmin = 0;
    int rmax = 0;
    if (!parseBandPass(ui->argSizeLineEdit->text(), &rmin, &rmax)) {
        ToolSupport::showError(
            this, tr("Invalid 'Arg Size'. Required format: 'rmin rmax' with rmin >= 0, rmax <= 256, rmin < rmax"));
        return;
    }
    ApplicationWindow* app = ToolSupport::application();
    ScanDataItem* document = ToolSupport::activeDocument(app);
    ScanImage* source = document ? document->channelImage(0) : nullptr;
    if (!source)
        return;
    const OstrelNative::RawImage& raw = *source->rawImage();
    try {
        const std::vector<uint16_t> pixels = ToolSupport::copyPixels(raw);
        // Also protects the log line below, which dereferences max_element and needs at least one
        // pixel.
        if (pixels.empty())
            return;
        qDebug() << "FFT band-pass: largest value" << *std::max_element(pixels.begin(), pixels.end()) << "rmin"
                 << rmin << "rmax" << rmax;
        const std::vector<uint16_t> filtered =
            fftBandPass(pixels.data(), raw.width(), raw.height(), raw.maxValue(), rmin, rmax);
        // The result takes the source's maximum, to which fftBandPass stretched the pixels, and
        // below also its zeroIsBlack setting, so both images are read on the same scale.
        ScanImage* image = ToolSupport::newResultImage(filtered.data(), raw.width(), raw.height(), raw.maxValue());
        image->rawImage()->setZeroIsBlack(raw.zeroIsBlack());
        ToolSupport::openResultDocument(app, image, tr("New Image"));
    } catch (const cimg_library::CImgException& error) {
        // CImg reports its failures as plain 8-bit text, so the message is converted before it is
        // shown.
        ToolSupport::showError(this, QString::fromLocal8Bit(error.what()));
    } catch (const OstrelNative::Exception& error) {
        ToolSupport::showError(this, error.message());
    } catch (const std::bad_alloc&) {
        ToolSupport::showError(this, tr("Not enough memory for the FFT of this image."));
    }
}
