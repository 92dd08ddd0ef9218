// The "Image Colors" dialog: one row per standard colormap, each choice
// previewed at once on the image view. OK records the colormap's name in the
// document; Cancel gives the view back the colormap it showed when the dialog
// opened. Escape and the title-bar button leave the last preview on the view
// and record nothing.
#pragma once

#include "image/ImageColormap.h"

#include <QDialog>

#include <QList>

class ImageColormapButton;
class ImageZoomViewWidget;
class ScanDataItem;

class ImageColormapDialog : public QDialog
{
    Q_OBJECT

public:
    // The document may be null (a view of its own, nothing to record).
    ImageColormapDialog(ScanDataItem* document, ImageZoomViewWidget* imageView, QWidget* parent = nullptr,
                        Qt::WindowFlags flags = Qt::WindowFlags());

    OstrelNative::ImageColormapGenerator::EStandardColormap openingId() const { return mOpeningId; }
    const QList<ImageColormapButton*>& buttons() const { return mButtons; }

signals:
    // Every colormap the view shows because of the dialog, the restored one
    // included: a second view of the same image (the 3-D page) follows it.
    void colormapPreviewed(const OstrelNative::ImageColormap& colormap);

public slots:
    void onColormapChanged(OstrelNative::ImageColormapGenerator::EStandardColormap id);
    void onAccept();
    void onCancel();

private:
    ScanDataItem* mDocument;
    ImageZoomViewWidget* mImageView;
    OstrelNative::ImageColormapGenerator::EStandardColormap mOpeningId = OstrelNative::ImageColormapGenerator::Gray;
    OstrelNative::ImageColormap mOpeningColormap;
    QList<ImageColormapButton*> mButtons;
};
