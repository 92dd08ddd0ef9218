// The "Image Tools" page of the Analysis Tool Box: flips, quarter turns, free
// rotation and crop (with their mouse tools), inversion of the data and the
// merge of two open images. Every edit is one undoable image command on the
// document's stack. Because an edit of the pixels makes the analysis on them
// meaningless, each edit except the merge first offers to delete the
// annotations, volumes and lanes of the document (one undo step of its own)
// and does nothing when the user declines.
//
// While the crop or free rotation tool runs only its own button is enabled;
// the tool ends when it finishes or is cancelled, when its button is clicked
// again, on any change of the undo stack, on a change of document and when
// the page is left.
#pragma once

#include "toolboxes/ToolBoxWidget.h"

#include <QPointer>

#include "model/Geometry.h"

#include <memory>

class CropImageHandler;
class ImageViewHandler;
class QAbstractButton;
class RotateImageHandler;
class UndoCommand;
class UndoStack;

namespace Ui {
class ImageToolBoxWidget;
}

class ImageToolBoxWidget : public ToolBoxWidget
{
    Q_OBJECT

public:
    // The remembered handler id while no crop or rotation tool is installed.
    static constexpr int kNoHandler = 100;

    ImageToolBoxWidget(const QString& title, ApplicationWindow* applicationWindow, QWidget* parent = nullptr,
                       Qt::WindowFlags flags = Qt::WindowFlags());
    ~ImageToolBoxWidget() override;

    Ui::ImageToolBoxWidget* form() const { return ui.get(); }
    QList<QAbstractButton*> toolButtons() const;
    int installedHandlerId() const { return mHandlerId; }
    QString hintText() const;

    void activate() override;
    void deactivate() override;

    // Answers whether an edit may go on: yes at once for a document without
    // analysis; otherwise after the user agreed to delete it all (done here).
    bool confirmDeleteAnalysis();
    // The crop tool's first rectangle on the document's image: the gel area
    // while the image has its acquired size, else the image inset by a tenth.
    static OstrelNative::PixelRect initialCropRect(const ScanDataItem& document);

    void setToolButtonsEnabled(bool enabled, QAbstractButton* except = nullptr);
    void showHint(const QString& text);
    void clearHint();
    // Ends a running crop or rotation on the window (the active one for null).
    void detachDocumentWindow(DocumentWindow* window = nullptr);
    // Ends the tool, then pushes the command on the active document.
    void pushImageCommand(UndoCommand* command);

public slots:
    void on_horizontalFlipButton_clicked();
    void on_verticalFlipButton_clicked();
    void on_leftRotButton_clicked();
    void on_rightRotButton_clicked();
    void on_invertButton_clicked();
    void on_customRotButton_clicked();
    void on_cropButton_clicked();
    void on_mergeButton_clicked();
    void onCropImage(CropImageHandler* handler);
    void onRotateImage(RotateImageHandler* handler);
    void onCropCanceled(CropImageHandler* handler);
    void onRotateCanceled(RotateImageHandler* handler);
    void onUndoCommandExecuted();
    void onActiveDocumentChanged(DocumentWindow* current, DocumentWindow* previous) override;

private:
    void imageToolClicked(int kind);
    // Installs the crop or rotation tool on the window's view.
    bool installHandler(DocumentWindow* window, ImageViewHandler* handler);
    // Whether the signal comes from the tool this page installed and still has.
    bool isCurrentHandler(const ImageViewHandler* handler) const;
    void connectUndoStack(DocumentWindow* window);
    void disconnectUndoStack();

    std::unique_ptr<Ui::ImageToolBoxWidget> ui;
    int mHandlerId = kNoHandler;
    // The installed tool; it is owned (and may be deleted) by the view.
    QPointer<ImageViewHandler> mHandler;
    bool mBusy = false;
    QPointer<UndoStack> mUndoStack;
};
