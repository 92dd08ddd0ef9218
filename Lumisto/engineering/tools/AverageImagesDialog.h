// Averages the first channel of two or more open documents of equal size pixel
// by pixel into a new document. A pixel saturated in any source is saturated
// in the average. Runs modal over the list of open documents.
#pragma once

#include <QDialog>

#include <memory>
#include <vector>

class ApplicationWindow;
class QItemSelection;
class QStandardItemModel;
class ScanDataItem;

namespace OstrelNative {
class RawImage;
}

namespace Ui {
class AverageImagesDialog;
}

class AverageImagesDialog : public QDialog
{
    Q_OBJECT

public:
    AverageImagesDialog(ApplicationWindow* app, QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~AverageImagesDialog() override;

    void fillImageList();
    QString resultName() const;
    bool isNameUnique(const QString& name) const;
    int currentRow() const;
    void averageImages(const std::vector<ScanDataItem*>& documents, const QString& name);

    // The truncated mean of images of one size, with the first's maximum value;
    // a pixel at or above its image's data ceiling in any image becomes the
    // result's data ceiling. Sums are 64-bit.
    static std::unique_ptr<OstrelNative::RawImage> average(const std::vector<const OstrelNative::RawImage*>& images);

public slots:
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void on_buttonBox_accepted();

private:
    std::unique_ptr<Ui::AverageImagesDialog> ui;
    ApplicationWindow* mApp;
    std::vector<ScanDataItem*> mDocuments;
    QStandardItemModel* mModel = nullptr;
};
