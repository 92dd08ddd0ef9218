// The volume mouse tool: draws new rectangle, round and freehand volumes with
// preview items, nudges the selected volumes with the arrow keys, opens the
// properties of a volume on a double click and serves the Edit menu with a
// clipboard format of its own. Presses on a volume are left to the volume
// items (move, resize, rotate, reshape). The tool never changes the document:
// every change goes through the document's volume controller as an undo step.
#pragma once

#include "items/EditMenuHandler.h"

#include "volumes/Volume.h"

#include <QByteArray>
#include <QList>
#include <QMetaObject>
#include <QPoint>
#include <QSize>
#include <QString>

class GraphicsVolumeFreehandItem;
class GraphicsVolumeRectItem;
class GraphicsVolumeRoundItem;
class VolumeController;
class VolumePropertiesDialog;

class VolumeImageHandler : public EditMenuHandler
{
    Q_OBJECT

public:
    static constexpr int kToolId = 105;
    enum ETool { DrawRectangle = 0, DrawRound = 1, DrawFreehand = 2, Select = 3 };

    VolumeImageHandler();
    ~VolumeImageHandler() override;

    // The drawing mode; the volume tool box writes it.
    int tool = Select;

    bool keyPressEvent(QKeyEvent* event) override;
    bool mousePressEvent(QMouseEvent* event) override;
    bool mouseMoveEvent(QMouseEvent* event) override;
    bool mouseReleaseEvent(QMouseEvent* event) override;
    bool mouseDoubleClickEvent(QMouseEvent* event) override;
    bool editAction(int code) override;

    // "application/x-lumisto-volume-data"; plain text in developer mode.
    static QString mimeType();
    static bool hasVolumeData(const QByteArray& data);
    // The rectangle volume a drag spans: its corner with the greatest y and its size, each side at least 1.
    static void rectFromDrag(const QPoint& start, const QPoint& end, QPoint* position, QSize* size);

    // The id of the volume under a view point; -1 when none.
    int volumeIdAt(const QPoint& viewPoint) const;
    void copyVolumes(QList<OstrelNative::Volume> volumes);
    void cutVolumes(const QList<OstrelNative::Volume>& volumes);
    void pasteVolumes();
    void nudgeVolumes(int key, QList<OstrelNative::Volume> volumes);

    bool isDrawing() const { return mDrawing; }
    bool isDialogOpen() const { return mDialogOpen; }
    int pasteCount() const { return mPasteCount; }

signals:
    void selectionChanged(int selectedCount);

public slots:
    void onSceneSelectionChanged() override;
    void onClipboardChanged() override;

protected:
    // Runs the properties dialog modally; tests answer it here.
    virtual int execPropertiesDialog(VolumePropertiesDialog* dialog);

private:
    VolumeController* controller() const;
    QList<OstrelNative::Volume> selectedVolumes() const;
    void deletePreviews();
    void startPreview(const QPoint& point);

    QPoint mPressPoint;
    bool mDrawing = false;
    GraphicsVolumeRectItem* mRectPreview = nullptr;
    GraphicsVolumeRoundItem* mRoundPreview = nullptr;
    GraphicsVolumeFreehandItem* mFreehandPreview = nullptr;
    int mPasteCount = 1;
    bool mDialogOpen = false;
};
