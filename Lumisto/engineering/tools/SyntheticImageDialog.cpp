/*
 * Lets the user build a test image by clicking bands and backgrounds into it, add noise, and load
 * or save the result. The dialog owns one SyntheticImage at a time, and setSyntheticImage is the
 * single place that replaces it and shows the new one. Clicks in the view reach onImageClicked
 * through the handler, which reads the fields, changes the image and has refreshView show it
 * again. The constructor ends with onNewImage, which leaves an image in place whatever the set-up
 * dialog gave, so the slots can use mImage without testing it.
 */
#include "tools/SyntheticImageDialog.h"
#include "ui_SyntheticImageDialog.h"

#include "tools/KeptNumberValidator.h"
#include "tools/SyntheticImageHandler.h"
#include "tools/SyntheticImageSetupDialog.h"
#include "tools/ToolSupport.h"

#include "ScanDataItemIO.h"
#include "document/ScanDataItem.h"
#include "document/ScanImage.h"
#include "engineering/SyntheticImage.h"
#include "saving/PathAnswers.h"
#include "settings/DataFolders.h"
#include "views/ImageColormapDialog.h"
#include "views/ImageTransformDialog.h"
#include "widgets/Dialogs.h"
#include "widgets/TypedNumber.h"

#include "image/ImageTransform.h"
#include "image/RawImage.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QPixmap>

#include <cmath>

namespace {

// The square root of this, about 2.5066, is the area under a Gaussian of height 1 and sigma 1.
constexpr double kTwoPi = 6.283185307179586;

// The fields are read as the user types them, on every desktop: whole numbers
// in the user's notation, decimals in the files' notation first, as the
// defaults are written.
bool readWhole(const QString& text, int32_t& value)
{
    bool ok = false;
    // The value is written even when the text cannot be read, so callers must go by the returned
    // flag.
    value = typedInteger(text, &ok);
    return ok;
}

bool readDecimal(const QString& text, float& value)
{
    bool ok = false;
    value = float(typedNumber(text, &ok));
    // A number may fit a double and still be too large for a float: 1e39 becomes infinite in the
    // conversion and is refused here.
    return ok && std::isfinite(value);
}

} // namespace

SyntheticImageDialog::SyntheticImageDialog(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::SyntheticImageDialog>())
{
    ui->setupUi(this);
    ui->versionLabel->clear();
    ui->transformButton->setIcon(QIcon(QStringLiteral(":/commonQt/Contrast.png")));
    ui->colorButton->setIcon(QIcon(QStringLiteral(":/commonQt/ImageColor.png")));
    // The defaults must be in place before the validators are made, because KeptNumberValidator
    // takes the text it finds as its first kept one. QString::number writes a decimal point in
    // every locale, giving "8.0".
    ui->sigmaLineEdit->setText(QString::number(8.0, 'f', 1));
    ui->bkgSigmaLineEdit->setText(QString::number(500.0, 'f', 1));
    // A field left with a text that is no number shows again what it last
    // took; a click made before leaving it refuses the text in words.
    for (QLineEdit* field : {ui->sigmaLineEdit, ui->angleLineEdit, ui->bkgSigmaLineEdit})
        new KeptNumberValidator(field);
    // No bounds are passed, so the fields take any int; a negative width is turned down only when
    // a band is placed.
    for (QLineEdit* field : {ui->peakLineEdit, ui->widthLineEdit, ui->bkgPeakLineEdit, ui->noiseLineEdit})
        new KeptNumberValidator(field, KeptNumberValidator::Whole);
    // The volume follows the kept text a left field shows again.
    for (QLineEdit* field : {ui->peakLineEdit, ui->sigmaLineEdit, ui->widthLineEdit, ui->angleLineEdit})
        connect(field, &QLineEdit::editingFinished, this, &SyntheticImageDialog::updateVolume);
    updateVolume();

    connect(ui->viewWidget, &ZoomViewWidget::mouseMoved, this, &SyntheticImageDialog::onMouseMoved);
    mHandler = new SyntheticImageHandler;
    mHandler->init(nullptr, ui->viewWidget, nullptr);
    ui->viewWidget->addHandler(mHandler);
    connect(mHandler, &SyntheticImageHandler::clickedOnImage, this, &SyntheticImageDialog::onImageClicked);
    connect(ui->newButton, &QPushButton::clicked, this, &SyntheticImageDialog::onNewImage);
    onNewImage();
}

SyntheticImageDialog::~SyntheticImageDialog()
{
    // The override cursor belongs to the whole application and would outlive the dialog if it
    // closed while placing.
    if (mCursorOverridden)
        QApplication::restoreOverrideCursor();
    // The view lets go of the image here, while mImage still exists; the member is destroyed only
    // after this body.
    ui->viewWidget->clearImage();
}

void SyntheticImageDialog::onNewImage()
{
    SyntheticImageSetupDialog setup(this);
    Dialogs::exec(setup);
    const int width = setup.imageWidth();
    const int height = setup.imageHeight();
    const int depth = setup.bitDepth();
    // The image is made whatever way the set-up closed, but only of a size and
    // depth it can hold.
    if (width < 1 || height < 1 || width > SyntheticImage::kMaxSide || height > SyntheticImage::kMaxSide
        || int64_t(width) * height > SyntheticImage::kMaxPixels || depth < 1 || depth > 16) {
        ToolSupport::showError(this, tr("Invalid image size or bit depth"));
        // A bad size leaves the present image as it is. Only the first call, from the constructor,
        // has none and falls back to a default one.
        if (mImage)
            return;
        setSyntheticImage(std::make_unique<SyntheticImage>(QStringLiteral("SynImg"), 1392, 1040, 4095));
        return;
    }
    // The largest value of that many bits: 12 gives 4095 and 16 gives 65535.
    const int maximum = static_cast<int>((uint32_t(1) << depth) - 1);
    setSyntheticImage(std::make_unique<SyntheticImage>(QStringLiteral("SynImg"), width, height, maximum));
}

void SyntheticImageDialog::setSyntheticImage(std::unique_ptr<SyntheticImage> image)
{
    // Must come before the assignment below, which destroys the old image the view is still
    // showing.
    ui->viewWidget->clearImage();
    mImage = std::move(image);
    ScanImage* scan = mImage->document()->channelImage(0);
    ui->viewWidget->setImage(scan->rawImage(), scan->widthMm(), scan->heightMm(), true);
    // The display starts over with each new image: linear over the full range, not inverted,
    // saturated pixels highlighted. Settings made for the previous image are dropped.
    OstrelNative::ImageTransformParameters parameters;
    parameters.lowFraction = 0.0f;
    parameters.highFraction = 1.0f;
    parameters.gamma = 1.0;
    parameters.invert = false;
    parameters.highlightSaturated = true;
    ui->viewWidget->setImageTransform(parameters);
}

void SyntheticImageDialog::updateVolume()
{
    const double peak = typedInteger(ui->peakLineEdit->text());
    const double sigma = typedNumber(ui->sigmaLineEdit->text());
    const double width = typedInteger(ui->widthLineEdit->text());
    // The first term is a ridge of the given width with a Gaussian cross-section, the second a
    // full two-dimensional Gaussian, 2 * pi * peak * sigma². Peak 1000, sigma 8 and width 50 give
    // 1002651.3 + 402123.9 = 1404775.2.
    const double volume = std::sqrt(kTwoPi) * (peak * sigma) * width + sigma * (peak * sigma) * M_PI * 2;
    ui->volumeLineEdit->setText(QStringLiteral("%1").arg(volume, 0, 'f', 1));
}

// textEdited reports typing only, not setText, so the volume follows each keystroke here and the
// text a left field falls back to through editingFinished.
void SyntheticImageDialog::on_peakLineEdit_textEdited(const QString& text)
{
    int v = 0;
    readWhole(text, v) ? updateVolume() : ui->volumeLineEdit->setText(QStringLiteral("N/A"));
}

void SyntheticImageDialog::on_sigmaLineEdit_textEdited(const QString& text)
{
    float v = 0;
    readDecimal(text, v) ? updateVolume() : ui->volumeLineEdit->setText(QStringLiteral("N/A"));
}

void SyntheticImageDialog::on_widthLineEdit_textEdited(const QString& text)
{
    int v = 0;
    readWhole(text, v) ? updateVolume() : ui->volumeLineEdit->setText(QStringLiteral("N/A"));
}

void SyntheticImageDialog::on_angleLineEdit_textEdited(const QString& text)
{
    float v = 0;
    // The angle does not enter the volume; it only decides whether a number or N/A is shown.
    readDecimal(text, v) ? updateVolume() : ui->volumeLineEdit->setText(QStringLiteral("N/A"));
}

void SyntheticImageDialog::updatePlacingCursor()
{
    const bool placing = ui->bandButton->isChecked() || ui->bkgButton->isChecked();
    // Override cursors stack, so the flag pairs each one set with one restore. Switching straight
    // from band to background stays in placing mode and must not push a second cursor.
    if (placing && !mCursorOverridden) {
        QApplication::setOverrideCursor(QCursor(QPixmap(QStringLiteral(":/main/AddCursor.png")), 0, 0));
        mCursorOverridden = true;
    } else if (!placing && mCursorOverridden) {
        QApplication::restoreOverrideCursor();
        mCursorOverridden = false;
    }
}

void SyntheticImageDialog::on_bandButton_clicked()
{
    // The two buttons exclude each other by hand, so that both can be off. setChecked does not
    // emit clicked, so the other slot is not run and the cursor is updated once, below.
    if (ui->bandButton->isChecked())
        ui->bkgButton->setChecked(false);
    updatePlacingCursor();
}

void SyntheticImageDialog::on_bkgButton_clicked()
{
    if (ui->bkgButton->isChecked())
        ui->bandButton->setChecked(false);
    updatePlacingCursor();
}

// The checks run in order and the first failure sets the message; the image is changed only in the
// branch where every field has passed. With neither button checked, a click inside the image adds
// nothing.
void SyntheticImageDialog::onImageClicked(const QPoint& pixel)
{
    const OstrelNative::RawImage* raw = mImage->document()->channelImage(0)->rawImage();
    QString error;
    // Tested before the fields, so a click beside the image is reported as such whatever they
    // contain.
    if (pixel.x() < 0 || pixel.x() >= raw->width() || pixel.y() < 0 || pixel.y() >= raw->height()) {
        error = QStringLiteral("Invalid position");
    } else if (ui->bandButton->isChecked()) {
        int peak = 0, width = 0;
        float sigma = 0, angle = 0;
        // A sigma of 0 or less has no Gaussian, a negative width no top.
        if (!readWhole(ui->peakLineEdit->text(), peak))
            error = QStringLiteral("Invalid band peak");
        else if (!readDecimal(ui->sigmaLineEdit->text(), sigma) || !(sigma > 0.0f)
                 || sigma > SyntheticImage::kMaxSigma)
            error = QStringLiteral("Invalid band sigma");
        else if (!readWhole(ui->widthLineEdit->text(), width) || width < 0
                 || width > SyntheticImage::kMaxBandWidth)
            error = QStringLiteral("Invalid band width");
        else if (!readDecimal(ui->angleLineEdit->text(), angle) || SyntheticImage::isVerticalAngle(angle))
            error = QStringLiteral("Invalid band angle");
        else
            mImage->addBand(pixel.x(), pixel.y(), peak, sigma, width, angle);
    } else if (ui->bkgButton->isChecked()) {
        // A background takes only a peak and a sigma, under the same sigma limits as a band.
        int peak = 0;
        float sigma = 0;
        if (!readWhole(ui->bkgPeakLineEdit->text(), peak))
            error = QStringLiteral("Invalid background peak");
        else if (!readDecimal(ui->bkgSigmaLineEdit->text(), sigma) || !(sigma > 0.0f)
                 || sigma > SyntheticImage::kMaxSigma)
            error = QStringLiteral("Invalid background sigma");
        else
            mImage->addBackground(pixel.x(), pixel.y(), peak, sigma);
    }
    if (!error.isEmpty())
        ToolSupport::showError(this, error);
    refreshView();
}

// Shows the same raw image again after its pixels changed. Unlike setSyntheticImage it does not
// touch the display transform, so the user's contrast stays while bands are added.
void SyntheticImageDialog::refreshView()
{
    ScanImage* scan = mImage->document()->channelImage(0);
    ui->viewWidget->setImage(scan->rawImage(), scan->widthMm(), scan->heightMm(), false);
}

void SyntheticImageDialog::on_noiseButton_clicked()
{
    // Unlike a band click, this does not refuse an unreadable text: numberOf puts the kept text
    // back into the field and uses that. The field's validator is of the Whole kind, so the value
    // fits the int.
    mImage->addNoise(int(KeptNumberValidator::numberOf(ui->noiseLineEdit)));
    refreshView();
}

void SyntheticImageDialog::on_transformButton_clicked()
{
    ImageTransformDialog dialog(this);
    dialog.setImageView(ui->viewWidget, nullptr, mImage->document());
    Dialogs::exec(dialog);
}

void SyntheticImageDialog::on_colorButton_clicked()
{
    ImageColormapDialog dialog(mImage->document(), ui->viewWidget, this);
    Dialogs::exec(dialog);
}

void SyntheticImageDialog::on_loadButton_clicked()
{
    const QString path = Dialogs::getOpenFileName(this, tr("Open File"), QString(), tr("Text file (*.txt)"));
    if (path.isEmpty())
        return;
    QString error;
    std::unique_ptr<SyntheticImage> image = SyntheticImage::load(path, &error);
    // A failed load returns before setSyntheticImage, so the present image stays.
    if (!image) {
        ToolSupport::showError(this, error);
        return;
    }
    setSyntheticImage(std::move(image));
}

void SyntheticImageDialog::on_saveButton_clicked()
{
    // Whichever filter is chosen, the scan format is written.
    // The name is proposed in the folder the program was started in while
    // it answers (the dialog reads it on this thread), else in the documents.
    const QString folder = PathAnswers::shared().firstAnsweringFolder(
        {{startFolder(), {}}, {personalDir(), {}}, {QDir::homePath(), {}}});
    // The path can come back empty; the dialog then gets the bare name as its proposal.
    const QString proposal = confinedFilePath(folder.isEmpty() ? QDir::homePath() : folder, mImage->document()->name());
    QString path = Dialogs::getSaveFileName(this, tr("Save File"),
                                            proposal.isEmpty() ? mImage->document()->name() : proposal,
                                            tr("Lumisto Image (*.scn);;Tiff Image (*.tif)"));
    if (path.isEmpty())
        return;
    // The scan is written under the name up to its last point; the dialog
    // asked about the name as chosen, so another name asks again.
    const QFileInfo chosen(path);
    // completeBaseName cuts only the last suffix: "gel.v2.tif" gives "gel.v2". An empty result
    // skips the question below.
    const QString scan = samImageFileName(chosen.absolutePath(), chosen.completeBaseName());
    if (!scan.isEmpty() && QFileInfo(scan) != chosen && QFileInfo::exists(scan)
        && Dialogs::question(this, tr("Save File"),
                             tr("%1 already exists.\nDo you want to replace it?").arg(QDir::toNativeSeparators(scan)))
               != QMessageBox::Yes)
        return;
    // The description is a second file written by the save, so it gets its own question. Any
    // answer but Yes, here or above, ends the method before anything is written.
    const QString description = SyntheticImage::descriptionPath(path);
    if (QFileInfo::exists(description)
        && Dialogs::question(this, tr("Save File"),
                             tr("%1 already exists.\nDo you want to replace it?")
                                 .arg(QDir::toNativeSeparators(description)))
               != QMessageBox::Yes)
        return;
    QString error;
    // The folder here is the one save passes in; it hides the outer folder, which served only for
    // the proposal.
    const auto writer = [](ScanDataItem* document, const QString& folder) { writeScanFileAs(document, folder, false); };
    if (!mImage->save(path, writer, &error))
        ToolSupport::showError(this, error.isEmpty() ? tr("Unable to write file.") : error);
}

void SyntheticImageDialog::on_exitButton_clicked()
{
    close();
}

void SyntheticImageDialog::onMouseMoved(float x, float y)
{
    // The mouse can move over the view while the constructor is still waiting in the set-up
    // dialog, before there is an image.
    const OstrelNative::RawImage* raw = mImage ? mImage->document()->channelImage(0)->rawImage() : nullptr;
    // Written as a negated "inside" test so that a NaN coordinate, for which every comparison is
    // false, also counts as outside.
    if (!raw || !(x >= 0 && x < raw->width() && y >= 0 && y < raw->height())) {
        ui->statusLabel->clear();
        return;
    }
    const OstrelNative::RawImageConstClaim claim(*raw);
    // The casts drop the fraction, so x = 12.7 reads column 12; the range test above keeps the
    // result within the image.
    const uint16_t value = claim.pixel(static_cast<int>(x), static_cast<int>(y));
    ui->statusLabel->setText(QStringLiteral("X: %1 Y: %2  Value: %3")
                                 .arg(x, 4, 'g', -1)
                                 .arg(y, 4, 'g', -1)
                                 .arg(value, 6, 10));
}
