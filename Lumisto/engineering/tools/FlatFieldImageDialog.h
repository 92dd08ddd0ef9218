// Combines channel 0 of the active document with that of another open
// document of the same pixel size into a new document: a flat-field
// correction, a difference, a signed ratio, or a radial flat derived from the
// normalised difference of the two.
#pragma once

#include "model/Geometry.h"

#include <QDialog>
#include <QItemSelection>
#include <QString>
#include <QVector>

#include <memory>
#include <vector>

class ApplicationWindow;
class QButtonGroup;
class QStandardItemModel;
class ScanDataItem;

namespace OstrelNative {
class RawImage;
}

namespace Ui {
class FlatFieldImageDialog;
}

struct RatioStatistics
{
    double minPercentile = 0.1;
    double maxPercentile = 0.9;
    double averageRatio = 0.0;
    double sumRatio = 0.0;
    double stdDev = 0.0;
    int count = 0;
};

class FlatFieldImageDialog : public QDialog
{
    Q_OBJECT

public:
    FlatFieldImageDialog(ApplicationWindow* app, QWidget* parent = nullptr,
                         Qt::WindowFlags flags = Qt::WindowTitleHint | Qt::WindowSystemMenuHint);
    ~FlatFieldImageDialog() override;

    // Chooses the active document and lists the compatible ones; false when
    // there is no active document (the dialog is then not shown).
    bool fillImageList();
    int currentRow() const;
    QString resultName() const;
    bool isNameUnique(const QString& name) const;
    ScanDataItem* firstDocument() const { return mFirst; }
    const std::vector<ScanDataItem*>& compatibleDocuments() const { return mDocuments; }

    void createFlatFieldImage(ScanDataItem* first, ScanDataItem* second, const QString& name);
    std::unique_ptr<OstrelNative::RawImage> applyFlatField(const OstrelNative::RawImage& first,
                                                           const OstrelNative::RawImage& second);
    void createDiffOrRatioImage(ScanDataItem* first, ScanDataItem* second, const QString& name, bool ratio);
    std::unique_ptr<OstrelNative::RawImage> diffImage(const OstrelNative::RawImage& first,
                                                      const OstrelNative::RawImage& second, double& scale);
    std::unique_ptr<OstrelNative::RawImage> ratioImage(const OstrelNative::RawImage& first,
                                                       const OstrelNative::RawImage& second,
                                                       RatioStatistics& statistics);
    void createFlatFromDifferences(ScanDataItem* first, ScanDataItem* second, const QString& name);
    // Null when either centre block sums to 0: the images cannot be brought
    // to a common level.
    static std::unique_ptr<OstrelNative::RawImage> normalizedDiffImage(const OstrelNative::RawImage& first,
                                                                       const OstrelNative::RawImage& second,
                                                                       int& shift);
    // The mean normalised difference along the two diagonals of the right
    // half, in percent of the centre level, against the signed distance from
    // the centre. Rows are clamped to the image.
    static void diagonalProfile(const OstrelNative::RawImage& diff, int shift, QVector<double>& distances,
                                QVector<double>& percents);

    // The text the message box showed after the last diff or ratio; empty for none.
    QString lastMessage() const { return mLastMessage; }

private slots:
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void on_flatRadioButton_clicked();
    void on_diffRadioButton_clicked();
    void on_ratioRadioButton_clicked();
    void on_flatDiffRadioButton_clicked();
    void on_buttonBox_accepted();

private:
    // Writes the sampled points to "spline_output.txt" and reads replacement
    // points from "spline_input.txt", both in the folder the program was
    // started in; true when three or more replacement points were read.
    bool exchangePoints(const std::vector<OstrelNative::FloatPoint>& sampled,
                        std::vector<OstrelNative::FloatPoint>& input);

    std::unique_ptr<Ui::FlatFieldImageDialog> ui;
    ApplicationWindow* mApp = nullptr;
    ScanDataItem* mFirst = nullptr;
    std::vector<ScanDataItem*> mDocuments;
    QStandardItemModel* mModel = nullptr;
    QButtonGroup* mModeGroup = nullptr;
    QString mLastMessage;
};
