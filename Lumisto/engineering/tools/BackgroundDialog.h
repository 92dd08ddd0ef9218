// Runs the two-dimensional background subtraction on the first channel of the
// active document with a chosen method, radius and sample-point filters, and
// opens the background and the subtracted image as two new, unregistered
// documents. The object search on the way repairs isolated single-pixel pits
// of the source in place, without an undo step. Runs modal.
#pragma once

#include <QDialog>

#include <memory>

class ApplicationWindow;

namespace OstrelNative {
class BkgdSubtract;
class RawImage;
}

namespace Ui {
class BackgroundDialog;
}

class BackgroundDialog : public QDialog
{
    Q_OBJECT

public:
    BackgroundDialog(ApplicationWindow* app, QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~BackgroundDialog() override;

public slots:
    void on_buildImageButton_clicked();

private:
    // Opens the image as a new document window the registry does not list.
    void openUnregistered(const OstrelNative::RawImage& image, const QString& name);

    std::unique_ptr<Ui::BackgroundDialog> ui;
    ApplicationWindow* mApp;
    std::unique_ptr<OstrelNative::BkgdSubtract> mSubtract;
};
