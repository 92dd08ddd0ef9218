// "Manage Images": the test images of the harness database with whether each
// is ready for testing; Scan adds the scan documents of the root folder tree
// that are not listed yet; one image at a time gets its tags, its expected
// lane count and its frame limits, which the user sets by dragging the
// markers on the image's document window. The list and the main window's
// documents follow each other.
#pragma once

#include "harness/ImageItem.h"

#include <QDialog>
#include <QItemSelection>
#include <QStringList>

#include <memory>

class ApplicationWindow;
class DocumentWindow;
class ImageDatabase;
class LDTController;
class QStandardItemModel;

namespace Ui {
class ManageImagesDlg;
}

class ManageImagesDlg : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kIdRole = Qt::UserRole;
    static constexpr int kPathRole = Qt::UserRole + 1;

    ManageImagesDlg(ApplicationWindow* mainWindow, LDTController* controller, QWidget* parent = nullptr,
                    Qt::WindowFlags flags = Qt::WindowFlags());
    ~ManageImagesDlg() override;

    QStandardItemModel* model() const { return mModel; }
    // The ".scn" files of a folder, then those of its sub-folders in turn;
    // symbolic links are passed over.
    static QStringList scanFolder(const QString& folder);

signals:
    void imageSelectedWithTags(const TagSet& tags);
    // A Scan's walk of its root folder has ended and its images are listed.
    void scanFinished();

public slots:
    void onActiveDocumentChanged(DocumentWindow* current, DocumentWindow* previous);
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected);

private slots:
    void on_scanDirsPushButton_clicked();
    void on_updatePushButton_clicked();
    void on_deleteImagePushButton_clicked();
    void on_getLanesToolButton_clicked();
    void on_numLanesLineEdit_textChanged(const QString& text);

private:
    // The rest of a Scan, with the files its walk found.
    void addScannedFiles(const QStringList& files);
    void reloadImages();
    void selectRow(int row);
    ImageItem imageOfSelection(const QItemSelection& selection) const;
    bool isListed(const QString& fileName) const;
    int lastSelectedRow() const;

    std::unique_ptr<Ui::ManageImagesDlg> ui;
    ApplicationWindow* mMainWindow;
    LDTController* mController;
    ImageDatabase* mDatabase;
    QStandardItemModel* mModel;
};
