// Merges channel 0 of the active document with that of one or more open
// documents of the same pixel size, typically exposures of one gel, into one
// image of higher dynamic range: from the brightest down, where the brighter
// image is not saturated its pixels, scaled to the darker image's level,
// replace the darker image's.
#pragma once

#include <QDialog>
#include <QItemSelection>
#include <QList>

#include <memory>
#include <vector>

class ApplicationWindow;
class QStandardItemModel;
class ScanDataItem;

namespace OstrelNative {
class RawImage;
}

namespace Ui {
class HDRDialog;
}

class HDRDialog : public QDialog
{
    Q_OBJECT

public:
    HDRDialog(ApplicationWindow* app, QWidget* parent = nullptr,
              Qt::WindowFlags flags = Qt::WindowTitleHint | Qt::WindowSystemMenuHint);
    ~HDRDialog() override;

    bool fillImageList();
    QList<int> currentRows() const;
    QString resultName() const;
    bool isNameUnique(const QString& name) const;
    const std::vector<ScanDataItem*>& compatibleDocuments() const { return mDocuments; }

    void createHdrDocument(ScanDataItem* first, const QList<int>& rows, const QString& name);
    std::unique_ptr<OstrelNative::RawImage> mergeImages(const OstrelNative::RawImage& first, const QList<int>& rows);
    static std::unique_ptr<OstrelNative::RawImage> scaleTo16Bits(const OstrelNative::RawImage& image);
    // One merge step: the result has the darker image's scale.
    static std::unique_ptr<OstrelNative::RawImage> mergePair(const OstrelNative::RawImage& acc,
                                                             const OstrelNative::RawImage& next);

private slots:
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void on_buttonBox_accepted();

private:
    std::unique_ptr<Ui::HDRDialog> ui;
    ApplicationWindow* mApp = nullptr;
    ScanDataItem* mFirst = nullptr;
    std::vector<ScanDataItem*> mDocuments;
    QStandardItemModel* mModel = nullptr;
};
