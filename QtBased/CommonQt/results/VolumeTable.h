// The volume table: the volumes of a document with their displayed
// attributes, one row per volume (sortable, the user's sort kept across
// reloads) or turned, one column per volume.
#pragma once

#include <QFont>
#include <QTableView>

class VolumeManager;
class VolumeTableModel;

class VolumeTable : public QTableView
{
    Q_OBJECT

public:
    explicit VolumeTable(QWidget* parent = nullptr);
    ~VolumeTable() override;

    void reload(const VolumeManager* manager);
    VolumeTableModel* volumeModel() const { return mModel; }
    bool rowPerVolume() const { return mRowPerVolume; }
    int savedSortColumn() const { return mSortColumn; }

public slots:
    void on_dataReload(VolumeManager* manager);

private:
    void setupFont();
    void setupView();
    void beginReload();
    void finishReload();

    QFont mFont;
    bool mRowPerVolume = true;
    VolumeTableModel* mModel = nullptr;
    int mSortColumn = -1;
    Qt::SortOrder mSortOrder = Qt::AscendingOrder;
};
