// What is known about one open scan document: how and when its image was
// acquired, its size and value range, a summary of the analyses made on it, its
// description and the labels of its lanes. The user edits the description and
// the lane labels; OK records each kind of change as one undo step, Cancel
// drops them. Everything else is shown read-only, as it was when the dialog
// was built.
#pragma once

#include <QDialog>

#include <memory>

class QGridLayout;
class QTableWidget;
class ScanDataItem;
class ScanImage;

namespace Ui {
class ImageInfoDialog;
}

class ImageInfoDialog : public QDialog
{
    Q_OBJECT

public:
    ImageInfoDialog(ScanDataItem* document, QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~ImageInfoDialog() override;

    // Null when the document has no lane frame.
    QTableWidget* laneTable() const { return mLaneTable; }
    QGridLayout* acquisitionLayout() const { return mAcquisitionLayout; }

    // The image's size in millimetres, in pixels, its pixel size in
    // micrometres and its value range, as this dialog and the report show them.
    static QString imageAreaText(const ScanImage& image);
    static QString imagePixelsText(const ScanImage& image);
    static QString pixelSizeText(const ScanImage& image);
    static QString dataRangeText(const ScanImage& image);

public slots:
    void on_okButton_clicked();
    void onTabChanged(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildAcquisitionRows();
    void buildImageRows();
    void buildLaneTable();
    void buildAnalysisSummary();
    void fitLabelColumn();

    std::unique_ptr<Ui::ImageInfoDialog> mUi;
    ScanDataItem* mDocument;
    QGridLayout* mAcquisitionLayout = nullptr;
    QTableWidget* mLaneTable = nullptr;
};
