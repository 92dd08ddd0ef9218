// The volume page of the Analysis Table: the volume table of the active
// document, reloaded whenever its volumes change.
#pragma once

#include "results/DataTableWidget.h"

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

class ApplicationWindow;
class DocumentWindow;
class ScanDataItem;
class VolumeManager;
class VolumeTable;

class VolumeTableWidget : public QWidget
{
    Q_OBJECT

public:
    explicit VolumeTableWidget(ApplicationWindow* applicationWindow, QWidget* parent = nullptr);
    ~VolumeTableWidget() override;

    // Loads the window's volumes, or asks for the message page when it has none.
    void setDocumentWindow(DocumentWindow* window);
    void toggleOrientation();
    void settingsChanged();
    void attach(DataTableWidget* table);
    void detach(DataTableWidget* table);

    // Follows the volumes of that document from now on (null: none).
    void connectDocument(ScanDataItem* document);
    void disconnectDocument();
    bool isConnected() const { return mConnected; }

    VolumeTable* table() const { return mTable; }

signals:
    void showPage(DataTableWidget::EWhichPage page, const QString& text);

public slots:
    void onVolumeModified(int id);

private:
    ApplicationWindow* mApplicationWindow;
    VolumeTable* mTable = nullptr;
    bool mConnected = false;
    QPointer<VolumeManager> mManager;
    QList<QMetaObject::Connection> mScrollConnections;
};
