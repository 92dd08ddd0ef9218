// The overview navigator: the whole image of the active document window,
// always fitted, with its display transform and colormap, and (through its
// mouse tool) the red rectangle of the part the window's image view shows.
// It follows whichever document window the main window reports active.
#pragma once

#include "app/DocumentWindow.h"
#include "document/ScanDataItem.h"
#include "views/ImageZoomViewWidget.h"

#include <QPointer>

class ImageOverviewHandler;

class ImageOverviewView : public ImageZoomViewWidget
{
    Q_OBJECT

public:
    // The handler joins the view's tool stack, which owns it.
    explicit ImageOverviewView(ImageOverviewHandler* handler, QWidget* parent = nullptr);

    ImageOverviewHandler* handler() const { return mHandler; }
    ImageZoomViewWidget* masterView() const { return mMasterView; }
    ScanDataItem* document() const { return mDocument; }
    DocumentWindow* documentWindow() const { return mDocumentWindow; }

signals:
    void originalViewChanged(ImageZoomViewWidget* view, ScanDataItem* document);

public slots:
    void showNewDocument(DocumentWindow* window, DocumentWindow* previous);
    void onImageViewChanged();
    void onImageChanged(DocumentWindow* window);
    void onColormapChanged(const OstrelNative::ImageColormap& colormap);
    void onTransformChanged(const OstrelNative::ImageTransformParameters& parameters);
    void on3DViewToggled(bool shown);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void load();
    void connectWindow(DocumentWindow* window);
    void disconnectWindow(DocumentWindow* window);

    ImageOverviewHandler* mHandler = nullptr;
    QPointer<ImageZoomViewWidget> mMasterView;
    QPointer<ScanDataItem> mDocument;
    QPointer<DocumentWindow> mDocumentWindow;
};
