/*
 * Offers the standard colormaps as rows and shows each choice on the image view at once. The
 * constructor keeps a copy of the view's colormap; a row's signal goes to onColormapChanged, which
 * replaces the view's colormap and announces it. onAccept then records what the view shows, and
 * onCancel puts the copy back.
 */
#include "views/ImageColormapDialog.h"

#include "document/ScanDataItem.h"
#include "views/ImageColormapButton.h"
#include "views/ImageZoomViewWidget.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QIcon>
#include <QRadioButton>
#include <QVBoxLayout>

using OstrelNative::ImageColormapGenerator;

ImageColormapDialog::ImageColormapDialog(ScanDataItem* document, ImageZoomViewWidget* imageView, QWidget* parent,
                                         Qt::WindowFlags flags)
    : QDialog(parent, flags | Qt::WindowTitleHint | Qt::WindowSystemMenuHint), mDocument(document),
      mImageView(imageView)
{
    if (mImageView && mImageView->colormap()) {
        // A copy, not the pointer: previews replace the view's colormap, and onCancel needs the
        // one from before them.
        mOpeningColormap = *mImageView->colormap();
        mOpeningId = static_cast<ImageColormapGenerator::EStandardColormap>(
            OstrelNative::standardColormapId(mOpeningColormap.name()));
    } else {
        mOpeningColormap = OstrelNative::makeStandardColormap(mOpeningId);
    }

    auto* box = new QGroupBox(tr("Colormap"), this);
    auto* rows = new QVBoxLayout(box);
    auto* group = new QButtonGroup(this);
    const int count = OstrelNative::standardColormapCount();
    for (int position = 0; position < count; ++position) {
        OstrelNative::StandardColormapEntry entry;
        OstrelNative::standardColormapEntry(position, entry);
        // The position only walks the list; rows, signals and the opening choice are matched by
        // the entry's id.
        const auto id = static_cast<ImageColormapGenerator::EStandardColormap>(entry.id);
        auto* button = new ImageColormapButton(id, box, group);
        rows->addWidget(button);
        button->radioButton()->setChecked(id == mOpeningId);
        connect(button, &ImageColormapButton::colormapSelected, this, &ImageColormapDialog::onColormapChanged);
        mButtons.append(button);
    }

    auto* buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    connect(buttonBox, &QDialogButtonBox::accepted, this, &ImageColormapDialog::onAccept);
    // Only the Cancel button comes through here. Escape calls QDialog's reject() directly and so
    // skips the restore in onCancel.
    connect(buttonBox, &QDialogButtonBox::rejected, this, &ImageColormapDialog::onCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(box);
    layout->addWidget(buttonBox);

    setWindowTitle(tr("Image Colors"));
    setWindowIcon(QIcon(QStringLiteral(":/commonQt/ImageColor.png")));
}

void ImageColormapDialog::onColormapChanged(ImageColormapGenerator::EStandardColormap id)
{
    if (!mImageView)
        return;
    mImageView->setImageColormap(OstrelNative::makeStandardColormap(id));
    emit colormapPreviewed(*mImageView->colormap());
}

// Saves the colormap's name, not its colours, and does so even if no row was clicked. Without a
// document or view the dialog just closes as accepted.
void ImageColormapDialog::onAccept()
{
    if (mDocument && mImageView && mImageView->colormap())
        mDocument->setImageColormap(QString::fromStdString(mImageView->colormap()->name()), 0);
    accept();
}

// Restores the view before closing and emits the signal too, so that listeners which followed the
// previews also return to the opening colormap.
void ImageColormapDialog::onCancel()
{
    if (mImageView) {
        mImageView->setImageColormap(mOpeningColormap);
        emit colormapPreviewed(mOpeningColormap);
    }
    reject();
}
