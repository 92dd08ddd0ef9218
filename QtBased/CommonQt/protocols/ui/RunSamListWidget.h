// The accumulated images of a signal accumulation series as a row of
// thumbnails below the run preview. The current entry decides which image the
// preview shows and which one the run continues with; until the user picks one
// every new image becomes current. Its context menu saves images.
#pragma once

#include <QWidget>

class ProtocolWindow;
class QListWidget;
class QListWidgetItem;
class ScanDataItem;

class RunSamListWidget : public QWidget
{
    Q_OBJECT

public:
    RunSamListWidget(ProtocolWindow* window, QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~RunSamListWidget() override;

    void clear();
    // Appends an entry for a candidate document (not owned: the window keeps it).
    void addImage(ScanDataItem* document);
    // The scan id of the current entry; -1 when there is none.
    qint64 currentImageId() const;
    bool userPicked() const { return mUserPicked; }
    QListWidget* list() const { return mList; }

    // The context menu's two commands, also for an entry picked by hand.
    void saveCurrentImage();
    void saveAllImages();

public slots:
    void onCurrentItemChanged(QListWidgetItem* current, QListWidgetItem* previous);
    void onListContextMenuRequested(const QPoint& position);

private:
    ProtocolWindow* mWindow;
    QListWidget* mList;
    bool mUserPicked = false;
};
