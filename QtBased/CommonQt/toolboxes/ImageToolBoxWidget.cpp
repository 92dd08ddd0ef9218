/*
 * Turns clicks on the image tool buttons into undoable commands on the active document. Flips,
 * quarter turns and inversion pass through imageToolClicked, which settles the fate of the
 * analysis and then pushes the command. For crop and free rotation the click installs a mouse
 * handler on the view and locks the other buttons; the handler's queued signal later pushes the
 * command or cancels. mHandlerId and mHandler remember that one tool until detachDocumentWindow
 * takes it off the view. The page also follows the document's undo stack, and mBusy mutes that
 * while the page deletes the analysis itself.
 */
#include "toolboxes/ImageToolBoxWidget.h"

#include "ui_ImageToolBoxWidget.h"

#include "detection/GelAreaFinder.h"
#include "controllers/AnnotationController.h"
#include "document/DisplaySettings.h"
#include "controllers/LaneAndBandController.h"
#include "document/ScanDataItem.h"
#include "document/ScanImage.h"
#include "document/UndoStack.h"
#include "controllers/VolumeController.h"
#include "settings/ProductName.h"
#include "views/CropImageCommand.h"
#include "views/CropImageHandler.h"
#include "views/ImageMerge.h"
#include "views/ImageToolsCommand.h"
#include "views/RotateImageCommand.h"
#include "views/RotateImageHandler.h"
#include "views/ZoomViewWidget.h"
#include "widgets/ApplicationWindow.h"
#include "widgets/Dialogs.h"

#include <QMessageBox>
#include <QPushButton>

ImageToolBoxWidget::ImageToolBoxWidget(const QString& title, ApplicationWindow* applicationWindow, QWidget* parent,
                                       Qt::WindowFlags flags)
    : ToolBoxWidget(title, applicationWindow, parent, flags), ui(std::make_unique<Ui::ImageToolBoxWidget>())
{
    // setupUi also connects the on_<button>_clicked slots by object name, which is why no connect
    // calls for them appear here. Renaming a slot or a button in the form breaks that link without
    // a compile error.
    ui->setupUi(this);
    const QChar degree(0x00B0);
    ui->leftRotButton->setText(tr("90%1 Left").arg(degree));
    ui->rightRotButton->setText(tr("90%1 Right").arg(degree));
    clearHint();
    applyButtonStyle({ui->horizontalFlipButton, ui->verticalFlipButton, ui->leftRotButton, ui->rightRotButton,
                      ui->customRotButton, ui->cropButton, ui->invertButton, ui->mergeButton});
}

// Defaulted here and not in the header, because unique_ptr needs the complete Ui type to delete it
// and the header only declares that type.
ImageToolBoxWidget::~ImageToolBoxWidget() = default;

// The buttons that setToolButtonsEnabled locks and unlocks. A button left out of this list would
// stay clickable while a crop or rotation is running.
QList<QAbstractButton*> ImageToolBoxWidget::toolButtons() const
{
    return {ui->horizontalFlipButton, ui->verticalFlipButton, ui->leftRotButton, ui->rightRotButton,
            ui->customRotButton, ui->cropButton, ui->invertButton, ui->mergeButton};
}

// The excepted button is skipped, not enabled, so it keeps the state it had. With null no button
// is skipped.
void ImageToolBoxWidget::setToolButtonsEnabled(bool enabled, QAbstractButton* except)
{
    for (QAbstractButton* button : toolButtons()) {
        if (button != except)
            button->setEnabled(enabled);
    }
}

void ImageToolBoxWidget::showHint(const QString& text)
{
    ui->infoLabel->setText(text);
    ui->iconLabel->show();
}

// Text and icon change together here and in showHint, so the icon is not left standing beside an
// empty label.
void ImageToolBoxWidget::clearHint()
{
    ui->infoLabel->clear();
    ui->iconLabel->hide();
}

QString ImageToolBoxWidget::hintText() const
{
    return ui->infoLabel->text();
}

// ---------------------------------------------------------------- tools and commands

bool ImageToolBoxWidget::installHandler(DocumentWindow* window, ImageViewHandler* handler)
{
    // Takes over the handler in either case: without a view it is deleted here, so the caller must
    // not touch it after a false result.
    ZoomViewWidget* view = zoomViewOf(window);
    if (!view) {
        delete handler;
        return false;
    }
    // A handler with the same id is removed first, so the view does not hold two of them. The new
    // one is initialised before it is added, so it has its view and document by the time the view
    // can use it.
    view->removeHandler(handler->id());
    handler->init(applicationWindow(), view, documentOf(window));
    view->addHandler(handler);
    mHandlerId = handler->id();
    mHandler = handler;
    return true;
}

bool ImageToolBoxWidget::isCurrentHandler(const ImageViewHandler* handler) const
{
    // The pointer is compared and not followed, because a queued signal can name a tool that is
    // already deleted. mHandler turns null when its tool is deleted, and the first test keeps a
    // null argument from matching that. Slots must ask this before they use their handler.
    return handler && mHandler == handler;
}

void ImageToolBoxWidget::detachDocumentWindow(DocumentWindow* window)
{
    if (!window)
        window = activeDocumentWindow();
    if (window && mHandlerId != kNoHandler) {
        if (ZoomViewWidget* view = zoomViewOf(window))
            view->removeHandler(mHandlerId);
    }
    // The id is forgotten only when there was a window to take the tool from. Hint and check marks
    // are reset in either case.
    if (window) {
        mHandlerId = kNoHandler;
        mHandler = nullptr;
    }
    clearHint();
    // setChecked does not emit clicked, so the button slots are not run again from here.
    ui->customRotButton->setChecked(false);
    ui->cropButton->setChecked(false);
}

void ImageToolBoxWidget::pushImageCommand(UndoCommand* command)
{
    // The tool goes before the push, so it is off the view when the command changes the image. The
    // push moves the undo index as well, which brings onUndoCommandExecuted here again; by then
    // there is nothing left to remove.
    detachDocumentWindow();
    if (ScanDataItem* document = documentOf(activeDocumentWindow()))
        document->pushUndoCommand(command);
    else
        delete command;
}

bool ImageToolBoxWidget::confirmDeleteAnalysis()
{
    ScanDataItem* document = documentOf(activeDocumentWindow());
    if (!document)
        return false;
    // Read once before the question; the same three answers decide below which deletions go into
    // the macro.
    const bool annotations = document->hasAnnotations();
    const bool lanes = document->hasLaneFrames();
    const bool volumes = document->hasVolumes();
    if (!annotations && !lanes && !volumes)
        return true;

    // The user sees what would go before answering.
    DisplaySettings settings = document->displaySettings();
    settings.resetAnalysisFlags();
    document->setDisplaySettings(settings);

    QMessageBox box(QMessageBox::Warning, productName(),
                    tr("All existing annotations, volumes and lanes/bands will be deleted.\n\nDo you want to continue?"),
                    QMessageBox::Cancel, this);
    QPushButton* proceed = box.addButton(tr("Continue"), QMessageBox::AcceptRole);
    Dialogs::exec(box);
    // Only the Continue button counts as consent. Cancel, Escape and closing the box all end here
    // with nothing deleted.
    if (box.clickedButton() != proceed)
        return false;

    // The deletions move the undo index, and onUndoCommandExecuted would answer by unchecking the
    // crop or rotation button that was just clicked and enabling the others. The flag has to stay
    // set until endMacro has returned, since closing the macro moves the index too.
    mBusy = true;
    UndoStack* stack = document->undoStack();
    // One macro around up to three deletions, so a single undo brings the whole analysis back. The
    // image edit that follows is a separate step on the stack.
    stack->beginMacro(tr("Delete all Annotations, Volumes and Lanes/Bands"));
    if (annotations)
        document->annotationController()->deleteAllAnnotations();
    if (lanes)
        document->laneAndBandController()->deleteAllLanes();
    if (volumes)
        document->volumeController()->deleteAllVolumes();
    stack->endMacro();
    mBusy = false;
    return true;
}

OstrelNative::PixelRect ImageToolBoxWidget::initialCropRect(const ScanDataItem& document)
{
    // Without channel 0 or its raw data the rectangle is returned as default constructed.
    const ScanImage* image = document.channelImage(0);
    OstrelNative::PixelRect rect;
    if (!image || !image->rawImage())
        return rect;
    // Equal sizes mean the image still has its acquired dimensions, so the gel is searched for. At
    // any other size the plain inset below is used.
    if (image->width() == image->acquiredWidth() && image->height() == image->acquiredHeight())
        return OstrelNative::GelAreaFinder(*image->rawImage()).findGelArea(0);
    // The inset is cut to whole pixels, and right and bottom are inclusive, hence the - 1 below. A
    // width of 1005 gives dx 100, left 100 and right 1005 - 1 - 100 = 904. Below 10 pixels the
    // inset is 0 and the rectangle spans the full width.
    const int32_t dx = static_cast<int32_t>(image->width() * 0.1);
    const int32_t dy = static_cast<int32_t>(image->height() * 0.1);
    rect.left = dx;
    rect.top = dy;
    rect.right = image->width() - 1 - dx;
    rect.bottom = image->height() - 1 - dy;
    return rect;
}

// ---------------------------------------------------------------- buttons

void ImageToolBoxWidget::imageToolClicked(int kind)
{
    // The command is created only after consent, so a declined question leaves nothing to free.
    if (confirmDeleteAnalysis())
        pushImageCommand(new ImageToolsCommand(kind));
}

void ImageToolBoxWidget::on_horizontalFlipButton_clicked()
{
    imageToolClicked(ImageToolsCommand::HorizontalFlip);
}

void ImageToolBoxWidget::on_verticalFlipButton_clicked()
{
    imageToolClicked(ImageToolsCommand::VerticalFlip);
}

void ImageToolBoxWidget::on_leftRotButton_clicked()
{
    imageToolClicked(ImageToolsCommand::RotateLeft);
}

void ImageToolBoxWidget::on_rightRotButton_clicked()
{
    imageToolClicked(ImageToolsCommand::RotateRight);
}

void ImageToolBoxWidget::on_invertButton_clicked()
{
    // The inversion is asked for first: a user who declines it keeps the
    // analysis as well.
    const QMessageBox::StandardButton answer = Dialogs::question(
        this, tr("Invert Data"),
        tr("Invert Data switches the image data between positive and negative. This is required for accurate "
           "quantification of negative stained colorimetric applications such as Zinc or Copper stains.\nThis "
           "inversion is reversible.  If you later discover this was a mistake run Invert Data again to change "
           "the image back.\n\nDo you want to continue?"),
        QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    imageToolClicked(ImageToolsCommand::InvertData);
}

void ImageToolBoxWidget::on_cropButton_clicked()
{
    // The button is checkable and has already toggled when this slot runs: unchecked means it was
    // clicked a second time, which ends the tool without cropping.
    if (!ui->cropButton->isChecked()) {
        detachDocumentWindow();
        setToolButtonsEnabled(true);
        return;
    }
    if (!confirmDeleteAnalysis()) {
        // The click had checked the button, so a declined question must take the mark back. The
        // other buttons were not locked yet.
        ui->cropButton->setChecked(false);
        return;
    }
    setToolButtonsEnabled(false, ui->cropButton);
    // Paints at once, so the locked buttons show before the search for the gel area holds up the
    // event loop.
    repaint();
    DocumentWindow* window = activeDocumentWindow();
    ScanDataItem* document = documentOf(window);
    if (!window || !document)
        return;
    if (ZoomViewWidget* view = zoomViewOf(window))
        view->fitInWindow();
    // The start rectangle is computed from the document before the handler exists; installHandler
    // then takes over the handler.
    auto* handler = new CropImageHandler(initialCropRect(*document));
    // Queued: the tool is removed (and deleted) only after its own mouse hook returned.
    connect(handler, &CropImageHandler::cropCanceled, this, &ImageToolBoxWidget::onCropCanceled,
            Qt::QueuedConnection);
    connect(handler, &CropImageHandler::cropImage, this, &ImageToolBoxWidget::onCropImage, Qt::QueuedConnection);
    if (installHandler(window, handler))
        showHint(tr("Finish crop by right click on image"));
}

void ImageToolBoxWidget::on_customRotButton_clicked()
{
    // Same course as the crop button: a second click arrives here unchecked and ends the tool.
    if (!ui->customRotButton->isChecked()) {
        detachDocumentWindow();
        setToolButtonsEnabled(true);
        return;
    }
    if (!confirmDeleteAnalysis()) {
        ui->customRotButton->setChecked(false);
        return;
    }
    setToolButtonsEnabled(false, ui->customRotButton);
    repaint();
    DocumentWindow* window = activeDocumentWindow();
    if (!window)
        return;
    if (ZoomViewWidget* view = zoomViewOf(window))
        view->fitInWindow();
    auto* handler = new RotateImageHandler;
    // Queued for the same reason as in the crop tool: the slots remove the handler, which must not
    // happen while it is still emitting.
    connect(handler, &RotateImageHandler::rotateCanceled, this, &ImageToolBoxWidget::onRotateCanceled,
            Qt::QueuedConnection);
    connect(handler, &RotateImageHandler::rotateImage, this, &ImageToolBoxWidget::onRotateImage,
            Qt::QueuedConnection);
    if (installHandler(window, handler))
        showHint(tr("Finish rotate by right click on image"));
}

void ImageToolBoxWidget::on_mergeButton_clicked()
{
    // The merge runs to its end inside this click, so the lock lasts just until mergeImage
    // returns. No handler is installed and the analysis is not asked about.
    setToolButtonsEnabled(false, ui->mergeButton);
    repaint();
    if (ScanDataItem* document = documentOf(activeDocumentWindow()))
        mergeImage(document, applicationWindow());
    setToolButtonsEnabled(true);
}

// ---------------------------------------------------------------- the tools' signals

void ImageToolBoxWidget::onCropImage(CropImageHandler* handler)
{
    // A queued signal may arrive after its tool was ended some other way.
    if (!isCurrentHandler(handler))
        return;
    // The rectangle is copied out of the handler before pushImageCommand starts, because that call
    // detaches the tool and may delete it.
    pushImageCommand(new CropImageCommand(handler->cropRect()));
    setToolButtonsEnabled(true);
}

void ImageToolBoxWidget::onRotateImage(RotateImageHandler* handler)
{
    if (!isCurrentHandler(handler))
        return;
    // As with the crop, the angle is read before the push detaches the handler.
    pushImageCommand(new RotateImageCommand(handler->angle(), widgetOf(activeDocumentWindow())));
    setToolButtonsEnabled(true);
}

void ImageToolBoxWidget::onCropCanceled(CropImageHandler* handler)
{
    if (!isCurrentHandler(handler))
        return;
    detachDocumentWindow();
    setToolButtonsEnabled(true);
}

void ImageToolBoxWidget::onRotateCanceled(RotateImageHandler* handler)
{
    if (!isCurrentHandler(handler))
        return;
    detachDocumentWindow();
    setToolButtonsEnabled(true);
}

void ImageToolBoxWidget::onUndoCommandExecuted()
{
    // Reached for a push, an undo or a redo on the connected stack. After any of these the image
    // under a running tool may have changed, so the tool is dropped, unless the move came from
    // confirmDeleteAnalysis.
    if (mBusy)
        return;
    detachDocumentWindow();
    setToolButtonsEnabled(true);
}

// ---------------------------------------------------------------- life cycle

void ImageToolBoxWidget::connectUndoStack(DocumentWindow* window)
{
    // The old link is cut first, so there is at most one connection and a repeated activate does
    // not make the slot run twice per change.
    disconnectUndoStack();
    ScanDataItem* document = documentOf(window);
    mUndoStack = document ? document->undoStack() : nullptr;
    if (mUndoStack)
        connect(mUndoStack, &QUndoStack::indexChanged, this, &ImageToolBoxWidget::onUndoCommandExecuted);
}

void ImageToolBoxWidget::disconnectUndoStack()
{
    // mUndoStack turns null when the stack is destroyed with its document; Qt has dropped the
    // connection by then.
    if (mUndoStack)
        disconnect(mUndoStack, &QUndoStack::indexChanged, this, &ImageToolBoxWidget::onUndoCommandExecuted);
    mUndoStack = nullptr;
}

void ImageToolBoxWidget::activate()
{
    ToolBoxWidget::activate();
    DocumentWindow* window = activeDocumentWindow();
    if (window)
        connectUndoStack(window);
    setToolButtonsEnabled(window != nullptr);
}

void ImageToolBoxWidget::deactivate()
{
    ToolBoxWidget::deactivate();
    // The tool is taken off the view before the page stops listening to the stack, so no crop or
    // rotation keeps running behind a page that is not shown.
    detachDocumentWindow();
    disconnectUndoStack();
}

void ImageToolBoxWidget::onActiveDocumentChanged(DocumentWindow* current, DocumentWindow* previous)
{
    if (previous) {
        // The old window is passed explicitly, because a null argument would mean the active
        // window, which may already be the new one.
        detachDocumentWindow(previous);
        disconnectUndoStack();
    }
    // A tool running on the previous document never carries over.
    mHandlerId = kNoHandler;
    // Needed on its own when there was no previous window, since the detach above did not run
    // then.
    mHandler = nullptr;
    clearHint();
    ui->customRotButton->setChecked(false);
    ui->cropButton->setChecked(false);
    if (current)
        connectUndoStack(current);
    // This also lifts the lock that a tool on the previous document had put on the other buttons.
    setToolButtonsEnabled(current != nullptr);
}
