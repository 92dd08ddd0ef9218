// The "Manage Standards" dialog: lists the built-in standards (red, read-only)
// and the user's standards, filters them by kind, and creates, edits, copies,
// renames and deletes user standards through the application's standards
// keeper. Whoever opens it reads the name selected when it closed, however it
// was closed.
#pragma once

#include <QDialog>
#include <QItemSelection>
#include <QModelIndex>

#include <memory>

class ApplicationWindow;
class ProtocolSettings;
class QSortFilterProxyModel;
class QStandardItem;
class QStandardItemModel;
class StandardsManager;

namespace Ui {
class ManageStandardsDialog;
}

class ManageStandardsDialog : public QDialog
{
    Q_OBJECT

public:
    // Marks the rows of built-in standards.
    static constexpr int BuiltInRole = Qt::UserRole + 1;
    static constexpr int BuiltInMark = 10;

    ManageStandardsDialog(ApplicationWindow* applicationWindow, ProtocolSettings* settings,
                          QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~ManageStandardsDialog() override;

    void selectStandard(const QString& name);
    // The name of the selected row; empty when none is selected.
    QString selectedStandardName() const;
    void refreshStandards();

    // The names of the rows shown, top to bottom.
    QStringList visibleStandardNames() const;
    Ui::ManageStandardsDialog* form() const { return ui.get(); }
    QStandardItemModel* model() const { return mModel; }

public slots:
    void on_showComboBox_currentIndexChanged(int index);
    void on_newButton_clicked();
    void on_editButton_clicked();
    void on_copyButton_clicked();
    void on_deleteButton_clicked();
    void on_renameButton_clicked();
    void on_okButton_clicked();
    void on_treeView_doubleClicked(const QModelIndex& index);
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected);

private:
    // The name item of the selected row, in the source model; null when none.
    QStandardItem* selectedStandardItem() const;
    StandardsManager* standardsManager();

    std::unique_ptr<Ui::ManageStandardsDialog> ui;
    ApplicationWindow* mApplicationWindow = nullptr;
    QStandardItemModel* mModel = nullptr;
    QSortFilterProxyModel* mProxy = nullptr;
    // Stands in when no application window gives one.
    std::unique_ptr<StandardsManager> mOwnManager;
};
