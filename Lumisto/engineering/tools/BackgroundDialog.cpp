/*
 * Runs a background subtraction on the active document's first channel and opens the background
 * and the difference as two documents. Each click on the build button reads the settings from the
 * form, drives a new BkgdSubtract through its steps and copies the results out. mSubtract keeps
 * the last run until the next one or the end of the dialog. The source is changed on the way, so
 * it is notified at the end.
 */
#include "tools/BackgroundDialog.h"

#include "tools/ToolSupport.h"

#include "background/BkgdSubtract.h"
#include "document/ScanDataItem.h"
#include "document/ScanImage.h"
#include "system/Exception.h"
#include "widgets/ApplicationWindow.h"
#include "widgets/ProgressDialog.h"

#include "ui_BackgroundDialog.h"

#include <new>

BackgroundDialog::BackgroundDialog(ApplicationWindow* app, QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags), ui(new Ui::BackgroundDialog), mApp(ToolSupport::application(app))
{
    ui->setupUi(this);
    setWindowTitle(tr("Subtract Background"));
    connect(ui->closeButton, &QPushButton::clicked, this, &QDialog::accept);
}

BackgroundDialog::~BackgroundDialog() = default;

void BackgroundDialog::on_buildImageButton_clicked()
{
    ScanDataItem* source = ToolSupport::activeDocument(mApp);
    ScanImage* channel = source ? source->channelImage(0) : nullptr;
    if (!channel)
        return;
    // The position in this array is the method number given to BkgdSubtract, so the order must not
    // change. With rankButton checked, for example, method is 4; with none checked it stays 0.
    const QRadioButton* methods[] = {ui->floatingBallButton,   ui->quickRollerBallButton, ui->slowRollerBallButton,
                                     ui->biDiskPointsButton,   ui->rankButton,            ui->squareButton};
    int method = 0;
    for (int i = 0; i < 6; ++i) {
        if (methods[i]->isChecked()) {
            method = i;
            break;
        }
    }
    bool ok = false;
    // Empty text or "12.5" is not a whole number and ends here, before the previous result is
    // dropped.
    const int radius = ui->radiusLineEdit->text().toInt(&ok, 10);
    if (!ok) {
        ToolSupport::showError(this, tr("Invalid radius"));
        return;
    }

    // Frees the previous run's images before the new ones are allocated.
    mSubtract.reset();
    ProgressDialog progress(this);
    try {
        mSubtract = std::make_unique<OstrelNative::BkgdSubtract>(channel->rawImage(), &progress);
        mSubtract->method = method;
        mSubtract->radius = radius;
        mSubtract->medianFilterSamples = ui->medianCheckBox->isChecked();
        mSubtract->meanFilterSamples = ui->meanCheckBox->isChecked();
        mSubtract->clearBackgroundImage();
        mSubtract->clearSubtractedImage();
        // Repairs isolated pits of the source itself.
        mSubtract->fillPits(true);
        // The order matters: the sample points shape the background, and the background must exist
        // before it can be subtracted.
        mSubtract->computeSamplePoints(false);
        mSubtract->buildBackgroundImage();
        mSubtract->buildSubtractedImage();
    } catch (const OstrelNative::Exception& error) {
        // The progress display is ended before the message appears, and the half-built result is
        // dropped so that mSubtract never keeps a failed run.
        progress.finish();
        mSubtract.reset();
        ToolSupport::showError(this, error.message());
        return;
    } catch (const std::bad_alloc&) {
        progress.finish();
        mSubtract.reset();
        ToolSupport::showError(this, tr("Not enough memory for the background of this image."));
        return;
    }
    openUnregistered(*mSubtract->backgroundImage, tr("Background Image"));
    openUnregistered(*mSubtract->subtractedImage, tr("Subtracted Image"));
    try {
        // Pit filling has changed the source's own pixels, so the document is told. If this fails,
        // the error is shown and the two new documents stay open.
        source->imageDataModified(0, false);
    } catch (const OstrelNative::Exception& error) {
        ToolSupport::showError(this, error.message());
    }
    progress.finish();
}

void BackgroundDialog::openUnregistered(const OstrelNative::RawImage& image, const QString& name)
{
    ScanImage* result = ScanImage::newScanImage(image.width(), image.height(), 65535, true);
    // The pixels are copied because the next run destroys the BkgdSubtract that holds the image.
    result->rawImage()->copyPixels(image);
    auto* document = new ScanDataItem(name);
    document->addChannel(result);
    DocumentWindow* window = mApp ? mApp->createDocumentWindow(document, false, false) : nullptr;
    QWidget* widget = mApp ? mApp->widgetOf(window) : nullptr;
    // Without an application or a window widget there is no owner for the document, so it is
    // deleted here.
    if (!widget) {
        delete document;
        return;
    }
    // No registry holds this document, so its window takes it along when it goes.
    document->setParent(widget);
}
