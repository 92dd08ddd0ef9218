// The choice of the second image of a merge and the name of the result. It
// lists only the documents the merge accepts and warns that merged images are
// no ground for accurate quantification.
#pragma once

#include <QDialog>
#include <QItemSelection>

#include <memory>
#include <vector>

class QStandardItemModel;
class ScanDataItem;

namespace Ui {
class ImageMergeDialog;
}

class ImageMergeDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ImageMergeDialog(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~ImageMergeDialog() override;

    void setDocuments(ScanDataItem* document, const std::vector<ScanDataItem*>& candidates);
    // The row of the chosen candidate; -1 when none is selected.
    int selectedIndex() const;
    QString mergedName() const;
    void setMergedName(const QString& name);
    // Selects a candidate's row.
    void selectCandidate(int index);
    QString labelText() const;
    QStandardItemModel* model() const { return mModel; }

public slots:
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected);

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::ImageMergeDialog> mUi;
    ScanDataItem* mDocument = nullptr;
    std::vector<ScanDataItem*> mCandidates;
    QStandardItemModel* mModel = nullptr;
    bool mShown = false;
};
