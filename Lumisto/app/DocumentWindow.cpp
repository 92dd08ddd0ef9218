/*
 * Shows channel 0 of a document in a zoomable 2-D view, with an optional 3-D view as a second page
 * of the same stack. Tool bar actions drive the views and open the dialogs, and mouse moves in
 * either view feed the pixel read-out in the status bar. When the image data changes,
 * onImageDataChanged() rebuilds the view and its value claim and carries over zoom, position and,
 * where allowed, the transform. The undo stack determines the modified mark in the title.
 * releaseView() has to run before the document is destroyed; afterwards mZoomView is null, which
 * the other methods check.
 */
#include "app/DocumentWindow.h"

#include "app/DisplayOptionsDialog.h"
#include "views/ImageInfoDialog.h"
#include "views/ImageColormapDialog.h"
#include "views/ImageTransformDialog.h"
#include "document/ScanChannelData.h"
#include "document/ScanDataItem.h"
#include "document/ScanImage.h"
#include "document/UndoStack.h"
#include "image/ImageColormap.h"
#include "image/RawImage.h"
#include "image/RawImageScaler.h"
#include "image/ViewMapper.h"
#include "views/ImageZoomViewWidget.h"
#include "views/View3DWidget.h"
#include "widgets/ApplicationWindow.h"
#include "widgets/Dialogs.h"
#include "widgets/StatusBar.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolBar>
#include <QUndoStack>
#include <QVBoxLayout>

#include <cmath>

DocumentWindow::DocumentWindow(ScanDataItem* document, bool readOnly, ApplicationWindow* applicationWindow,
                               QWidget* parent, Qt::WindowFlags flags)
    : ToolbarWidget(parent, flags), mDocument(document), mApplicationWindow(applicationWindow)
{
    // Qt deletes the window once a close is accepted, so it must be created with new.
    setAttribute(Qt::WA_DeleteOnClose);

    mZoomView = new ImageZoomViewWidget();
    mZoomView->graphicsScene()->applicationWindow = applicationWindow;
    // The document's controllers draw its lane frames, volumes and
    // annotations into this window's scene from now on.
    mDocument->attachScene(mZoomView->graphicsScene());
    mViewStack = new QStackedWidget(this);
    // The 2-D view becomes page 0. toggle3DView() and onView3DClosed() rely on that when they
    // switch between index 1 and index 0.
    mViewStack->addWidget(mZoomView);

    mToolBar = new QToolBar(this);
    mToolBar->setIconSize(QSize(24, 24));
    QAction* options = addToolAction(QStringLiteral("D"), QStringLiteral(":/commonQt/DisplayOptions.png"),
                                     tr("Display Gel Options"), QKeySequence(Qt::CTRL + Qt::Key_D));
    connect(options, &QAction::triggered, this, &DocumentWindow::showOptions);
    QAction* zoomIn = addToolAction(QStringLiteral("+"), QStringLiteral(":/commonQt/ZoomIn.png"), tr("Zoom in"),
                                    QKeySequence(Qt::CTRL + Qt::Key_Plus));
    connect(zoomIn, &QAction::triggered, mZoomView, qOverload<>(&ZoomViewWidget::zoomIn));
    QAction* zoomOut = addToolAction(QStringLiteral("-"), QStringLiteral(":/commonQt/ZoomOut.png"), tr("Zoom out"),
                                     QKeySequence(Qt::CTRL + Qt::Key_Minus));
    connect(zoomOut, &QAction::triggered, mZoomView, qOverload<>(&ZoomViewWidget::zoomOut));
    QAction* fit = addToolAction(QStringLiteral("F"), QStringLiteral(":/commonQt/FitInWindow.png"),
                                 tr("Fit in window"), QKeySequence(Qt::CTRL + Qt::Key_F));
    connect(fit, &QAction::triggered, mZoomView, &ZoomViewWidget::fitInWindow);
    QAction* transform = addToolAction(QStringLiteral("T"), QStringLiteral(":/commonQt/Contrast.png"),
                                       tr("Image Transform"), QKeySequence(Qt::CTRL + Qt::Key_T));
    connect(transform, &QAction::triggered, this, &DocumentWindow::showTransform);
    QAction* colors = addToolAction(QStringLiteral("L"), QStringLiteral(":/commonQt/ImageColor.png"),
                                    tr("Change image colors"), QKeySequence(Qt::CTRL + Qt::Key_L));
    connect(colors, &QAction::triggered, this, &DocumentWindow::changeColormap);
    // These actions are disabled while the 3-D page shows. The colour action is left out because
    // changeColormap() also recolours the 3-D view, and so are the 3-D switch and the image info,
    // added below.
    mFlatViewActions << options << zoomIn << zoomOut << fit << transform;
    mView3DAction = addToolAction(QStringLiteral("3D"), QStringLiteral(":/commonQt/View3D.png"),
                                  tr("Switch to 3D view"), QKeySequence(Qt::CTRL + Qt::Key_3));
    mView3DAction->setCheckable(true);
    connect(mView3DAction, &QAction::triggered, this, &DocumentWindow::toggle3DView);
    QAction* info = addToolAction(QStringLiteral("I"), QStringLiteral(":/commonQt/ImageInfo.png"), tr("Image Info"),
                                  QKeySequence());
    connect(info, &QAction::triggered, this, &DocumentWindow::showFileInfo);

    auto* spacer = new QWidget(mToolBar);
    auto* spacerLayout = new QHBoxLayout(spacer);
    spacerLayout->setContentsMargins(0, 0, 0, 0);
    spacerLayout->addItem(new QSpacerItem(10, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
    mToolBar->addWidget(spacer);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(mToolBar);
    layout->addWidget(mViewStack);

    QString title = mDocument->name();
    if (readOnly)
        title += tr(" (Read-Only)");
    setTitle(title);

    mUndoStack = mDocument->undoStack();
    // The modified mark depends on the stack's index as well as on its clean state, so both
    // signals recompute it.
    connect(undoStack(), &QUndoStack::cleanChanged, this, &DocumentWindow::onUndoStackCleanChanged);
    connect(undoStack(), &QUndoStack::indexChanged, this, [this] { onUndoStackCleanChanged(undoStack()->isClean()); });
    connect(mZoomView, &ZoomViewWidget::mouseMoved, this, &DocumentWindow::onMouseMoved);

    createValueClaim();
    if (ScanImage* image = mDocument->channelImage(0))
        mZoomView->setImage(image->rawImage(), image->widthMm(), image->heightMm(), true);
    connect(mDocument, &ScanDataItem::imageDataChanged, this, &DocumentWindow::onImageDataChanged);
    // This has to follow setImage(), which makes an automatic transform that would otherwise
    // replace the stored one.
    restoreDisplayState();
    emit imageChanged(this);
}

// Replaces the shown image after a data change. The view state is read first, because clearImage()
// drops it, and is put back once the new image is set. If channel 0 no longer has an image, the
// view stays empty and an open 3-D view is emptied too.
void DocumentWindow::onImageDataChanged(ScanDataItem*, ChannelNumber, bool newTransform)
{
    if (!mZoomView)
        return;
    // The window shows channel 0 whichever channel changed.
    const OstrelNative::ImageTransformParameters transform = mZoomView->imageTransform();
    const bool hadTransform = transform.highFraction != 0.0f;
    const QPointF anchor = mZoomView->imageAnchor();
    const double zoom = mZoomView->currentZoom();
    clearReadOut();
    mZoomView->clearImage();
    // The claim refers to the old raw image and its scaler, so it is dropped before the new image
    // is fetched.
    mValueClaim.reset();
    if (ScanImage* image = mDocument->channelImage(0)) {
        // After clearImage the view makes the new image's automatic transform.
        mZoomView->setImage(image->rawImage(), image->widthMm(), image->heightMm(), true);
        // The previous transform returns unless the sender asks for a new one or there was none. A
        // high fraction of 0 means none, as in restoreDisplayState().
        if (!newTransform && hadTransform)
            mZoomView->setImageTransform(transform);
        createValueClaim();
        // A zoom of -1 is taken as no zoom to restore, and an anchor with a 0 in either coordinate
        // as no position to restore. The zoom is set before the position.
        if (zoom != -1.0)
            mZoomView->setZoom(zoom);
        if (anchor.x() != 0.0 && anchor.y() != 0.0)
            mZoomView->centerOnPoint(anchor, true);
        // The 3-D view must not keep the old pixels: it shows the same part of the new ones.
        if (mView3D)
            mView3D->setImage(image->rawImage(), mZoomView->transform(), mZoomView->colormap(), mView3D->region());
    } else if (mView3D) {
        mView3D->setImage(nullptr, nullptr, nullptr, QRect());
    }
    emit imageChanged(this);
}

// Opens the 3-D page, or starts closing it if it exists. Closing is finished by onView3DClosed(),
// so mView3DArea stays set while the view folds back. A further trigger in that time comes here
// again and does not build a second view.
void DocumentWindow::toggle3DView()
{
    if (!mZoomView)
        return;
    if (mView3DArea) {
        // Folds back first; the 2-D page returns with closeDone.
        if (mView3D)
            mView3D->closeView();
        for (QAction* action : mFlatViewActions)
            action->setEnabled(true);
        mView3DAction->setChecked(false);
        return;
    }
    mView3DArea = new QScrollArea(this);
    mView3DArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mView3DArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mView3DArea->setWidgetResizable(true);
    mView3DArea->setFrameShape(QFrame::NoFrame);
    mView3D = new View3DWidget(mView3DArea);
    mView3DArea->setWidget(mView3D);
    // The area turns on its widget's background filling; on an OpenGL view
    // that clears the frame to the window colour whenever a painter starts on
    // it, so the slider's painter would wipe the relief drawn just before.
    mView3D->setAutoFillBackground(false);
    connect(mView3D, &View3DWidget::closeDone, this, &DocumentWindow::onView3DClosed);
    // Queued, so the 2-D view is recentred from the event loop after the 3-D view has finished the
    // code that sent the signal.
    connect(mView3D, &View3DWidget::viewPanned, this, &DocumentWindow::onView3DPanned, Qt::QueuedConnection);
    connect(mView3D, &View3DWidget::crossHairMoved, this, &DocumentWindow::onMouseMoved);
    QRect region = mZoomView->visibleImageRect();
    // The mapper's image rectangle takes precedence over the visible rectangle when there is a
    // mapper. This QRect constructor counts both corners as inside: left 10 and right 19 make a
    // width of 10.
    if (const OstrelNative::ViewMapper* mapper = mZoomView->viewMapper()) {
        const OstrelNative::PixelRect& r = mapper->imageRect();
        region = QRect(QPoint(r.left, r.top), QPoint(r.right, r.bottom));
    }
    mView3D->setImage(mZoomView->image(), mZoomView->transform(), mZoomView->colormap(), region);
    mViewStack->addWidget(mView3DArea);
    mViewStack->setCurrentIndex(1);
    mView3DAction->setChecked(true);
    emit toggled3DView(true);
    for (QAction* action : mFlatViewActions)
        action->setEnabled(false);
}

// Runs on closeDone. Both pointers are cleared at once, although the widgets live until the event
// loop deletes them, so the other methods treat the 3-D view as gone from here on.
void DocumentWindow::onView3DClosed()
{
    mViewStack->setCurrentIndex(0);
    if (mView3DArea) {
        mViewStack->removeWidget(mView3DArea);
        // Deleted later: the view is still in its own timer event.
        mView3DArea->deleteLater();
    }
    mView3DArea = nullptr;
    mView3D = nullptr;
    emit toggled3DView(false);
}

// Keeps the hidden 2-D view centred on what the 3-D view shows, so switching back lands on the
// same place. The division is between integers: left 10 and right 19 give 14.
void DocumentWindow::onView3DPanned(const QRect& region)
{
    if (!mView3D || !mZoomView)
        return;
    mZoomView->centerOnPoint(QPointF((region.left() + region.right()) / 2, (region.top() + region.bottom()) / 2),
                             true);
}

// Grabs the 3-D view on white and then restores whatever background it had. The result is a null
// pixmap when no 3-D view is open.
QPixmap DocumentWindow::view3DPicture()
{
    if (!mView3D)
        return QPixmap();
    const QColor background = mView3D->background;
    mView3D->background = Qt::white;
    const QPixmap picture = QPixmap::fromImage(mView3D->grabFramebuffer());
    mView3D->background = background;
    return picture;
}

DocumentWindow::~DocumentWindow()
{
    // The stack reports its last state while it goes; nobody listens any more.
    // The document, and its stack with it, may already be gone.
    if (mUndoStack)
        mUndoStack->disconnect(this);
}

QAction* DocumentWindow::addToolAction(const QString& text, const QString& icon, const QString& tip,
                                       const QKeySequence& key)
{
    auto* action = new QAction(QIcon(icon), text, this);
    action->setToolTip(tip);
    action->setShortcut(key);
    mToolBar->addAction(action);
    return action;
}

QSize DocumentWindow::sizeHint() const
{
    return QSize(800, 600);
}

// Qt replaces the [*] marker with its modified sign when setWindowModified(true) is in effect;
// without the marker the sign could not appear. mTitleText keeps the plain text.
void DocumentWindow::setTitle(const QString& text)
{
    mTitleText = text;
    setWindowTitle(text + QStringLiteral("[*]"));
}

// Ties the read-out to the scaler of the current channel 0 image, so it must be called again
// whenever that image changes. Without an image or a scaler the claim stays null and
// onMouseMoved() shows the raw pixel value.
void DocumentWindow::createValueClaim()
{
    mValueClaim.reset();
    const ScanImage* image = mDocument->channelImage(0);
    if (image && image->scaler())
        mValueClaim = std::make_unique<OstrelNative::RawImageScalerConstClaim>(*image->rawImage(), image->scaler());
}

void DocumentWindow::restoreDisplayState()
{
    if (mDocument->channelCount() == 0 || !mZoomView)
        return;
    const ScanChannelData* channel = mDocument->channelData(0);
    // A stored high fraction of 0 means no transform was stored: the automatic one stays.
    if (channel->transform.highFraction != 0.0f)
        mZoomView->setImageTransform(channel->transform);
    if (!channel->colormapName.isEmpty())
        mZoomView->setImageColormap(OstrelNative::makeStandardColormapByName(channel->colormapName.toStdString()));
    // The stored zoom and anchor are not applied: a window opens with its image fitted.
}

// Writes the view's transform, position, zoom and colormap name into the channel. This happens for
// documents with exactly one channel; with any other count, or after releaseView(), the channel
// data stays as it was.
void DocumentWindow::storeDisplayState()
{
    if (mDocument->channelCount() != 1 || !mZoomView)
        return;
    ScanChannelData* channel = mDocument->channelData(0);
    channel->transform = mZoomView->imageTransform();
    const QPointF anchor = mZoomView->imageAnchor();
    channel->imageAnchor = OstrelNative::FloatPoint{static_cast<float>(anchor.x()), static_cast<float>(anchor.y())};
    channel->zoom = mZoomView->currentZoom();
    if (const OstrelNative::ImageColormap* colormap = mZoomView->colormap())
        channel->setColormap(QString::fromStdString(colormap->name()));
}

// The zoom view decides whether it handled the code. The answer is false once the view has been
// released.
bool DocumentWindow::editAction(int code)
{
    return mZoomView && mZoomView->editAction(code);
}

UndoStack* DocumentWindow::undoStack() const
{
    return mUndoStack.data();
}

// An import that was never saved has a clean stack at index 0, yet counts as modified because
// baseUnsaved() is true. The same stack without that flag counts as unmodified, and so does a
// window whose stack is gone.
bool DocumentWindow::isDocumentModified() const
{
    // Content that never was in a file (an import, a run's result) counts as
    // modified while its stack is back at the start.
    const UndoStack* stack = undoStack();
    if (!stack)
        return false;
    return !stack->isClean() || (stack->index() == 0 && stack->baseUnsaved());
}

// The argument is ignored, because the clean state alone does not settle whether the document is
// modified.
void DocumentWindow::onUndoStackCleanChanged(bool)
{
    setWindowModified(isDocumentModified());
}

// Takes the views apart while the window itself lives on. The read-out and the claim go first,
// since they belong to the shown image, then the 3-D view, and last the zoom view whose transform
// and colormap it was handed.
void DocumentWindow::releaseView()
{
    // The document goes next: its stack's last reports (it clears itself
    // while it is destroyed) must not reach this window.
    if (mUndoStack)
        mUndoStack->disconnect(this);
    clearReadOut();
    mValueClaim.reset();
    if (mView3DArea) {
        mViewStack->removeWidget(mView3DArea);
        delete mView3DArea;
        mView3DArea = nullptr;
        mView3D = nullptr;
    }
    if (mZoomView) {
        mZoomView->clearImage();
        mViewStack->removeWidget(mZoomView);
        delete mZoomView;
        mZoomView = nullptr;
    }
}

void DocumentWindow::clearReadOut()
{
    if (mApplicationWindow && mApplicationWindow->appStatusBar())
        mApplicationWindow->appStatusBar()->clearMousePosition();
}

// Turns a position in image pixels into the column, row and value shown in the status bar. Both
// views send their positions here.
void DocumentWindow::onMouseMoved(float x, float y)
{
    const ScanImage* image = mDocument ? mDocument->channelImage(0) : nullptr;
    if (!mApplicationWindow || !image || !mZoomView)
        return;
    const OstrelNative::RawImage* raw = image->rawImage();
    // This test comes before the truncation, which would turn -0.5 into column 0. With a width of
    // 100, x = 99.9 gives column 99 and x = 100 clears the read-out.
    if (x < 0.0f || y < 0.0f || x >= static_cast<float>(raw->width()) || y >= static_cast<float>(raw->height())) {
        clearReadOut();
        return;
    }
    const int column = static_cast<int>(std::trunc(x));
    const int row = static_cast<int>(std::trunc(y));
    uint16_t value = 0;
    {
        OstrelNative::RawImageConstClaim claim(raw);
        value = claim.pixel(column, row);
    }
    // A scaled value is shown with two decimals, so 3.14159 becomes "3.14". A raw value is padded
    // to six places, so 512 gets three leading spaces. The image's units follow in both cases.
    const QString text = mValueClaim
                             ? QStringLiteral("%1 %2").arg(mValueClaim->value(value), 4, 'f', 2).arg(image->units())
                             : QStringLiteral("%1 %2").arg(value, 6).arg(image->units());
    if (StatusBar* status = mApplicationWindow->appStatusBar())
        status->showMousePosition(column, row, text);
}

void DocumentWindow::leaveEvent(QEvent* event)
{
    clearReadOut();
    ToolbarWidget::leaveEvent(event);
}

// The application window decides whether the window may close. When it returns false, or there is
// no application window, the event is ignored and the window stays open.
void DocumentWindow::closeEvent(QCloseEvent* event)
{
    clearReadOut();
    if (mApplicationWindow && mApplicationWindow->closeDocumentWindow(this))
        event->accept();
    else
        event->ignore();
}

void DocumentWindow::showOptions()
{
    if (!mZoomView)
        return;
    // Background caching is on while the dialog is open and is switched off again after the inner
    // block has destroyed the dialog.
    mZoomView->setCacheMode(QGraphicsView::CacheBackground);
    mZoomView->viewport()->update();
    {
        // What to show is no edit of the document: it records no undo step.
        DisplayOptionsDialog dialog(mDocument, this);
        Dialogs::exec(dialog);
    }
    mZoomView->setCacheMode(QGraphicsView::CacheNone);
}

void DocumentWindow::showFileInfo()
{
    showImageInfo(this);
}

// Takes the parent as an argument so that the dialog can belong to a widget other than this
// window.
void DocumentWindow::showImageInfo(QWidget* parent)
{
    ImageInfoDialog dialog(mDocument, parent);
    dialog.exec();
}

void DocumentWindow::showTransform()
{
    if (!mZoomView)
        return;
    ImageTransformDialog dialog(this);
    // The claim pointer is null when the image has no scaler; this window keeps ownership of it.
    dialog.setImageView(mZoomView, mValueClaim.get(), mDocument);
    dialog.exec();
}

void DocumentWindow::changeColormap()
{
    if (!mZoomView)
        return;
    ImageColormapDialog dialog(mDocument, mZoomView, this);
    // The 3-D page shows the same image: it recolours with every choice.
    if (mView3D)
        connect(&dialog, &ImageColormapDialog::colormapPreviewed, mView3D,
                [view = mView3D](const OstrelNative::ImageColormap& colormap) { view->colormapChanged(&colormap); });
    dialog.exec();
}

// The area a snapshot takes, in this window's coordinates: the viewport of the page in use, placed
// directly below the tool bar. Once the views are released the height is 0.
QRect DocumentWindow::snapshotRect() const
{
    if (!mZoomView)
        return QRect(0, mToolBar->height(), width(), 0);
    const QWidget* viewport = mView3DArea ? mView3DArea->viewport() : mZoomView->viewport();
    const QPoint corner = viewport->mapTo(this, QPoint(0, 0));
    return QRect(corner.x(), mToolBar->height(), viewport->width(), viewport->height());
}

void DocumentWindow::setSnapshotMode(bool on)
{
    // With the 3-D page open the switch affects that view alone. Leaving snapshot mode sets its
    // background to grey rather than to an earlier saved colour.
    if (mView3D) {
        mView3D->background = on ? QColor(Qt::white) : QColor(Qt::gray);
        mView3D->update();
        return;
    }
    if (!mZoomView)
        return;
    // Margins are not filled during a snapshot, so the flag is the opposite of the mode.
    mZoomView->fillMargins = !on;
    mZoomView->viewport()->update();
}
