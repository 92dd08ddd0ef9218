// The editor of one user standard: its name, type, units and table of values
// with their descriptions, always listed from the largest value down. It works
// on its own copy; on OK it checks the name and the values and saves the
// standard as a user standard file, removing the file of the old name when an
// edited standard was renamed. Cancel stores nothing.
#pragma once

#include "model/Standard.h"

#include <QDialog>
#include <QFont>
#include <QStringList>

#include <memory>

class ApplicationWindow;
class QTableWidgetItem;

namespace Ui {
class EditStandardDialog;
}

class EditStandardDialog : public QDialog
{
    Q_OBJECT

public:
    explicit EditStandardDialog(ApplicationWindow* applicationWindow, QWidget* parent = nullptr,
                                Qt::WindowFlags flags = Qt::WindowFlags());
    ~EditStandardDialog() override;

    // Loads an existing standard for editing; its name is the loaded name.
    void setStandard(OstrelNative::Standard standard);
    // After OK: the standard that was saved.
    OstrelNative::Standard standard() const { return mStandard; }
    QString loadedName() const { return mLoadedName; }

    static QFont tableFont();
    Ui::EditStandardDialog* form() const { return ui.get(); }

public slots:
    void on_tableWidget_itemChanged(QTableWidgetItem* item);
    void on_tableWidget_currentItemChanged(QTableWidgetItem* current, QTableWidgetItem* previous);
    void on_typeComboBox_currentIndexChanged(int index);
    void on_tableWidget_itemSelectionChanged();
    void on_addPushButton_clicked();
    void on_deletePushButton_clicked();
    void on_editPushButton_clicked();
    void accept() override;

protected:
    void keyReleaseEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateForm();
    void fillUnitsCombo(int type);
    void appendRow(float value, const QString& description);
    QTableWidgetItem* makeValueItem(float value) const;
    QTableWidgetItem* makeNameItem(const QString& description) const;
    void sortTable();
    // The value a row's value cell holds; false for a row without one.
    bool rowValue(int row, float& value) const;
    QString rowDescription(int row) const;
    // Whether the name may be saved; tells the user why not.
    bool checkName(const QString& name);

    std::unique_ptr<Ui::EditStandardDialog> ui;
    ApplicationWindow* mApplicationWindow = nullptr;
    OstrelNative::Standard mStandard;
    QStringList mUnitNames;
    QStringList mTypeNames;
    QString mLoadedName;
};
