// The list of an imager type's custom applications with New, Edit and Delete:
// what the tray and the hood manage dialogs share. Row i of the list shows
// application i of the file; the imaging step page takes the selected row's
// application when the dialog is accepted.
#pragma once

#include <QDialog>
#include <QItemSelection>

#include <memory>

class ApplicationGroup;
class QSortFilterProxyModel;
class QStandardItemModel;

namespace Ui {
class AbstractManageCustomAppsDialog;
}

class AbstractManageCustomAppsDialog : public QDialog
{
    Q_OBJECT

public:
    AbstractManageCustomAppsDialog(int imagerType, QWidget* parent, Qt::WindowFlags flags);
    ~AbstractManageCustomAppsDialog() override;

    // The row of the first selected entry, which is the application's index
    // in the file; -1 when nothing is selected.
    int selectedApplicationIndex() const;
    int imagerType() const { return mImagerType; }

    // The refusal of a name another custom application bears, for a new
    // application as for a renamed one.
    static QString nameTakenText(const QString& name);

public slots:
    virtual void on_newButton_clicked();
    virtual void on_editButton_clicked();
    virtual void on_deleteButton_clicked();
    virtual void on_okButton_clicked();
    virtual void on_treeView_doubleClicked(const QModelIndex& index);
    virtual void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected);

protected:
    virtual bool deleteApplication(int index) = 0;
    // The custom applications as the file holds them now; null when unreadable.
    virtual ApplicationGroup* readApplications() const = 0;
    // Reads the list again and shows it.
    void refresh();
    void selectRow(int row);
    void updateButtons();
    // Another program gave an application the name after the edit dialog
    // looked: nothing was written.
    void tellNameTaken(const QString& name);
    ApplicationGroup* group() const { return mGroup.get(); }

    std::unique_ptr<Ui::AbstractManageCustomAppsDialog> ui;

private:
    const int mImagerType;
    QStandardItemModel* mModel;
    QSortFilterProxyModel* mProxy;
    std::unique_ptr<ApplicationGroup> mGroup;
};
