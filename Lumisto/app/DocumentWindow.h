// The window of one open scan document in the main window's multiple-document
// area: the first channel's image in a zoom view under a small tool bar, the
// pixel under the pointer in the status bar, and the modified marker in the
// title. The window does not own its document; the main window closes the
// document when it accepts the window's close.
#pragma once

#include "widgets/ToolbarWidget.h"

#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QRect>

#include <cstdint>
#include <memory>

class ApplicationWindow;
class ImageZoomViewWidget;
class QAction;
class QScrollArea;
class QStackedWidget;
class QToolBar;
class UndoStack;
class ScanDataItem;
class View3DWidget;
using ChannelNumber = int32_t;

namespace OstrelNative {
class RawImageScalerConstClaim;
}

class DocumentWindow : public ToolbarWidget
{
    Q_OBJECT

public:
    // The document must hold at least one channel.
    DocumentWindow(ScanDataItem* document, bool readOnly, ApplicationWindow* applicationWindow,
                   QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~DocumentWindow() override;

    ScanDataItem* document() const { return mDocument; }
    ApplicationWindow* applicationWindow() const { return mApplicationWindow; }
    QStackedWidget* viewStack() const { return mViewStack; }
    // Null once the view has been released.
    ImageZoomViewWidget* zoomView() const { return mZoomView; }
    // Null unless the 3-D page is shown or closing.
    View3DWidget* view3D() const { return mView3D; }
    // The 3-D view drawn on white, for pictures of the 3-D page.
    QPixmap view3DPicture();
    // The document's own stack: every command on the document, whichever
    // window or tool box made it.
    // Null once the document is gone.
    UndoStack* undoStack() const;
    QToolBar* toolBar() const { return mToolBar; }

    // The text followed by the place of the modified marker.
    void setTitle(const QString& text);
    QString titleText() const { return mTitleText; }
    // Copies the view state of a one-channel document into it before a save.
    void storeDisplayState();
    // An Edit menu command (copy, cut, paste, delete, select all) for the
    // mouse tools of the view; false when none took it.
    bool editAction(int code);
    // Runs the image information dialog on the document over a parent.
    void showImageInfo(QWidget* parent);
    // Whether the document has changes that are not in its file.
    bool isDocumentModified() const;
    // Takes the view (and with it every pointer into the document's pixels)
    // down; the main window does it before it deletes the document.
    void releaseView();

    QSize sizeHint() const override;

    // The visible part of the view, below the tool bar.
    QRect snapshotRect() const override;
    // While capturing, the view leaves out its grey margins.
    void setSnapshotMode(bool on) override;

signals:
    void toggled3DView(bool shown);
    void imageChanged(DocumentWindow* window);

public slots:
    void onMouseMoved(float x, float y);
    // The document's pixels changed (filters, crop, rotation...): shows the
    // new channel 0 at the same place and zoom; with newTransform the display
    // transform is made anew for the new values.
    void onImageDataChanged(ScanDataItem* document, ChannelNumber channel, bool newTransform);
    void showOptions();
    // The modal transform and colour dialogs on the window's view.
    void showTransform();
    void toggle3DView();
    void changeColormap();
    // The image information dialog on the document, over this window.
    void showFileInfo();
    void onView3DClosed();
    void onView3DPanned(const QRect& region);
    void onUndoStackCleanChanged(bool clean);
    // The document's image report in its preview window.
    void showReport();
    // The document's image report printed, silently (no print dialog) for a
    // protocol run; a failure is shown in a warning box.
    void printReport(bool silent);

protected:
    void leaveEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QAction* addToolAction(const QString& text, const QString& icon, const QString& tip, const QKeySequence& key);
    void createValueClaim();
    void restoreDisplayState();
    void clearReadOut();

    ScanDataItem* mDocument;
    ApplicationWindow* mApplicationWindow;
    QStackedWidget* mViewStack = nullptr;
    ImageZoomViewWidget* mZoomView = nullptr;
    QToolBar* mToolBar = nullptr;
    QScrollArea* mView3DArea = nullptr;
    View3DWidget* mView3D = nullptr;
    QAction* mView3DAction = nullptr;
    // The actions that work on the 2-D page only.
    QList<QAction*> mFlatViewActions;
    std::unique_ptr<OstrelNative::RawImageScalerConstClaim> mValueClaim;
    QPointer<UndoStack> mUndoStack;
    QString mTitleText;
};
