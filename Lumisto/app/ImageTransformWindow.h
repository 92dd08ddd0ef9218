// The "Image Transform" tool window: the histogram with its cut handles for
// the active document window's image view. While it is open, every change of
// that view's transform is written into the document, so scene items and the
// document's other views follow.
#pragma once

#include "app/DocumentWindow.h"
#include "image/ImageTransform.h"

#include <QPointer>
#include <QWidget>

class ApplicationWindow;
class ImageTransformWidget;

class ImageTransformWindow : public QWidget
{
    Q_OBJECT

public:
    ImageTransformWindow(ApplicationWindow* applicationWindow, QWidget* parent = nullptr);

    ImageTransformWidget* widget() const { return mWidget; }

public slots:
    void onActiveDocumentChanged(DocumentWindow* window, DocumentWindow* previous);
    void onImageChanged(DocumentWindow* window);
    void onTransformChanged(const OstrelNative::ImageTransformParameters& parameters);

private:
    void connectWindow(DocumentWindow* window);

    ImageTransformWidget* mWidget = nullptr;
    QPointer<DocumentWindow> mWindow;
};
