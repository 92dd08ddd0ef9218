/*
 * Turns the user's choice of method and size into a call of the static resize and opens what it
 * returns. The size fields are prefilled from the active document, at twice its size whenever that
 * document changes, and may be overwritten by hand. A click on the resize button works out the
 * target size first with targetSide, refuses what is empty or too large, and only then copies the
 * pixels and runs CImg on the copy. The source document is only read.
 */
#include "tools/ImageScalerDialog.h"

#include "tools/ToolSupport.h"

#include "document/ScanAttribute.h"
#include "document/ScanDataItem.h"
#include "document/ScanImage.h"
#include "system/Exception.h"
#include "widgets/ApplicationWindow.h"

#include "ui_ImageScalerDialog.h"

#include <QButtonGroup>
#include <QElapsedTimer>

#include <CImg.h>

#include <cstdlib>
#include <limits>
#include <new>

using cimg_library::CImg;

ImageScalerDialog::ImageScalerDialog(ApplicationWindow* app, QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags | Qt::Tool), ui(new Ui::ImageScalerDialog), mApp(ToolSupport::application(app))
{
    // setupUi also connects the on_<object>_<signal> slots by name, so renaming a widget or such a
    // slot silently cuts the connection.
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    // A button group is exclusive by default, so checking one method unchecks the others;
    // on_resizePushButton_clicked relies on this when it treats "neither double nor triple" as the
    // free resize.
    mGroup = new QButtonGroup(this);
    mGroup->addButton(ui->doubleButton);
    mGroup->addButton(ui->tripleButton);
    mGroup->addButton(ui->resizeButton);
    // The number is stored as the entry's item data and later passed to CImg unchanged as its
    // interpolation type, so the order of the list is free but the pairs are not.
    const struct
    {
        const char* text;
        int type;
    } interpolations[] = {{"Nearest-neighbor", 1}, {"Moving average", 2}, {"Linear", 3},
                          {"Gird", 4},             {"Bicubic", 5},        {"Lanczos", 6}};
    for (const auto& entry : interpolations)
        ui->interComboBox->addItem(tr(entry.text), entry.type);
    // The window type lives above this layer: a by-name connection.
    if (mApp)
        connect(mApp, SIGNAL(activeDocumentChanged(DocumentWindow*, DocumentWindow*)), this,
                SLOT(onActiveDocumentWindowChanged(DocumentWindow*, DocumentWindow*)));
    connect(ui->closePushButton, &QPushButton::clicked, this, &QDialog::accept);
    // The signal reports later changes only, so the state for the document already active is set
    // by hand.
    onActiveDocumentWindowChanged(mApp ? mApp->activeDocumentWindow() : nullptr, nullptr);
    setWindowTitle(tr("Image Scaler"));
}

ImageScalerDialog::~ImageScalerDialog() = default;

void ImageScalerDialog::onActiveDocumentWindowChanged(DocumentWindow* current, DocumentWindow* previous)
{
    Q_UNUSED(previous);
    const bool active = current != nullptr;
    ui->methodGroupBox->setEnabled(active);
    ui->resizePushButton->setEnabled(active);
    if (active)
        fillSizes(2);
}

void ImageScalerDialog::on_doubleButton_clicked()
{
    ui->resizeWidget->setEnabled(false);
}

void ImageScalerDialog::on_tripleButton_clicked()
{
    ui->resizeWidget->setEnabled(false);
}

void ImageScalerDialog::on_resizeButton_clicked()
{
    ui->resizeWidget->setEnabled(true);
}

void ImageScalerDialog::on_x2toolButton_clicked()
{
    fillSizes(2);
}

void ImageScalerDialog::on_x3toolButton_clicked()
{
    fillSizes(3);
}

void ImageScalerDialog::on_x4toolButton_clicked()
{
    fillSizes(4);
}

void ImageScalerDialog::fillSizes(int factor)
{
    ScanDataItem* document = ToolSupport::activeDocument(mApp);
    ScanImage* image = document ? document->channelImage(0) : nullptr;
    if (!image)
        return;
    // The product is formed in 64 bits, as a large side times 4 could overflow 32.
    ui->widthLineEdit->setText(QString::number(static_cast<int64_t>(factor) * image->width()));
    ui->heightLineEdit->setText(QString::number(static_cast<int64_t>(factor) * image->height()));
}

int64_t ImageScalerDialog::targetSide(int requested, int32_t sourceSide)
{
    if (requested >= 0)
        return requested;
    // -150 on a side of 1000 gives 150 * 1000 / 100 = 1500. The division drops the fraction, so -1
    // on a side of 50 gives 0, which the caller refuses.
    return -static_cast<int64_t>(requested) * sourceSide / 100;
}

ImageScalerDialog::Result ImageScalerDialog::resize(const uint16_t* pixels, int32_t width, int32_t height,
                                                    EMethod method, int newWidth, int newHeight, int interpolation)
{
    // The last argument, false, makes CImg copy the pixels instead of working in the caller's
    // buffer.
    CImg<uint16_t> image(pixels, static_cast<unsigned>(width), static_cast<unsigned>(height), 1, 1, false);
    switch (method) {
    case DoubleXY:
        // Scale2x here and Scale3x below give each new pixel the value of an existing one, so no
        // new intensities arise; the size and interpolation arguments are ignored.
        image.resize_doubleXY();
        break;
    case TripleXY:
        image.resize_tripleXY();
        break;
    case Resize:
        // Depth and channels stay (-100 %); the border condition only matters
        // without interpolation, which the list does not offer.
        image.resize(newWidth, newHeight, -100, -100, interpolation, 0, 0.0f, 0.0f, 0.0f, 0.0f);
        break;
    }
    Result result;
    result.width = image.width();
    result.height = image.height();
    result.pixels.assign(image.data(), image.data() + image.size());
    return result;
}

void ImageScalerDialog::on_resizePushButton_clicked()
{
    ScanDataItem* document = ToolSupport::activeDocument(mApp);
    ScanImage* source = document ? document->channelImage(0) : nullptr;
    if (!source)
        return;
    QElapsedTimer timer;
    // The time shown covers the pixel copy and the resize, not the opening of the new document.
    timer.start();
    const OstrelNative::RawImage& raw = *source->rawImage();

    EMethod method = Resize;
    QString methodText;
    int newWidth = 0;
    int newHeight = 0;
    if (ui->doubleButton->isChecked()) {
        method = DoubleXY;
        methodText = QStringLiteral("cimg::resize_doubleXY");
    } else if (ui->tripleButton->isChecked()) {
        method = TripleXY;
        methodText = QStringLiteral("cimg::resize_tripleXY");
    } else {
        // A text that is no integer, or one too large for an int, reads as 0 and is caught by the
        // size check below.
        newWidth = ui->widthLineEdit->text().toInt(nullptr, 10);
        newHeight = ui->heightLineEdit->text().toInt(nullptr, 10);
        methodText = QStringLiteral("cimg::resize(") + ui->interComboBox->currentText() + QLatin1Char(')');
    }
    // A result without pixels, or with more than a 32-bit count of them, would
    // make a document the rest of the program cannot hold.
    const int64_t factor = method == DoubleXY ? 2 : 3;
    const int64_t targetWidth = method == Resize ? targetSide(newWidth, raw.width()) : factor * raw.width();
    const int64_t targetHeight = method == Resize ? targetSide(newHeight, raw.height()) : factor * raw.height();
    // The product is taken in 64 bits: doubling 30000 x 30000 asks for 3,600,000,000 pixels, above
    // the limit of 2,147,483,647, which a 32-bit product could not show.
    if (targetWidth <= 0 || targetHeight <= 0 || targetWidth * targetHeight > std::numeric_limits<int32_t>::max()) {
        ToolSupport::showError(this, tr("Invalid image size"));
        return;
    }

    Result result;
    // The copy stands inside the try as well, since its allocation can fail just like CImg's;
    // neither exception may escape from a slot into Qt's event loop.
    try {
        const std::vector<uint16_t> pixels = ToolSupport::copyPixels(raw);
        if (pixels.empty())
            return;
        result = resize(pixels.data(), raw.width(), raw.height(), method, newWidth, newHeight,
                        ui->interComboBox->currentData().toInt());
    } catch (const cimg_library::CImgException& error) {
        ToolSupport::showError(this, QString::fromLocal8Bit(error.what()));
        return;
    } catch (const std::bad_alloc&) {
        ToolSupport::showError(this, tr("Not enough memory for an image of this size."));
        return;
    }
    ui->timeLabel->setText(tr("%1 ms").arg(timer.elapsed()));

    ScanImage* image = ToolSupport::newResultImage(result.pixels.data(), result.width, result.height, raw.maxValue());
    image->rawImage()->setZeroIsBlack(raw.zeroIsBlack());
    image->rawImage()->setDataCeiling(raw.dataCeiling());
    image->setUnits(source->units());
    // The physical size stays while the pixel count changes, so the resolution follows: 1000
    // pixels over 100 mm are 0.1 mm each, and 0.05 mm after doubling.
    image->setSizeMm(source->widthMm(), source->heightMm());
    for (const ScanAttribute& attribute : source->attributes())
        image->setAttribute(attribute);
    // Set after the copied attributes, because a source that is itself a resize result may already
    // carry this key.
    ScanAttribute methodAttribute;
    methodAttribute.displayName = QStringLiteral("Resize Method");
    methodAttribute.key = QStringLiteral("resize_method");
    methodAttribute.type = ScanAttribute::Text;
    methodAttribute.value = methodText;
    image->setAttribute(methodAttribute);
    ToolSupport::openResultDocument(mApp, image, tr("New Image"));
}
