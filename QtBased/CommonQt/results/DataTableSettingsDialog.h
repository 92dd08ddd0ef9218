// "Display Data Options": which measurement columns a table shows, the
// decimals of each measurement, whether the lane tables follow the selected
// lane, and how tables are exported. Nothing is stored before OK.
#pragma once

#include <QDialog>
#include <QList>

#include <memory>

class LaneAndBandManager;
class TableAttributes;

namespace Ui {
class DataTableSettingsDialog;
}

class DataTableSettingsDialog : public QDialog
{
    Q_OBJECT

public:
    enum ETable { LaneAndBandTable = 0, VolumeTable = 1 };

    DataTableSettingsDialog(const LaneAndBandManager* manager, int table, QWidget* parent = nullptr,
                            Qt::WindowFlags flags = Qt::WindowFlags());
    ~DataTableSettingsDialog() override;

    Ui::DataTableSettingsDialog* form() const { return ui.get(); }
    QList<int> workingPrecisions() const { return mPrecisions; }
    QString currentDelimiter() const;

public slots:
    void on_columnSelectorComboBox_activated(int index);
    void on_precisionSpinBox_valueChanged(int value);
    void on_commaDelimRB_toggled(bool checked);
    void on_tabDelimRB_toggled(bool checked);
    void on_otherDelimRB_toggled(bool checked);
    void accept() override;

private:
    void setupDialog();
    void updateExample();
    void setDelimiter(const QString& delimiter);
    bool setAllSelected() const;

    std::unique_ptr<Ui::DataTableSettingsDialog> ui;
    int mTable;
    QList<int> mPrecisions;
    // What the dialog showed when it opened: OK writes only what differs.
    struct Shown
    {
        QList<int> precisions;
        QList<int> notDisplayed;
        bool showSelected = false;
        bool laneHeaders = false;
        bool columnHeaders = false;
        QString delimiter;
    } mShown;
    std::unique_ptr<TableAttributes> mAttributes;
};
