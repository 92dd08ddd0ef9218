// The bench dialog itself: opening, following the active document, the mouse
// read-out and the slots that only manage the form. The detection steps and
// the display live in the other LaneAndBandProto*.cpp files.
#include "bench/LaneAndBandProto.h"
#include "ui_LaneAndBandProto.h"

#include "bench/LaneAndBandProtoHandler.h"
#include "tools/KeptNumberValidator.h"
#include "tools/ToolSupport.h"

#include "document/ScanDataItem.h"
#include "document/ScanImage.h"
#include "views/ZoomViewWidget.h"
#include "widgets/ApplicationWindow.h"

#include "bands/BandDetector.h"
#include "detection/LaneBoundaryFinder.h"
#include "image/PeakMap.h"
#include "image/RawImage.h"
#include "model/LaneFrame.h"
#include "system/Exception.h"
#include "toolkit/Profile.h"

#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>
#include <new>
#include <stdexcept>

// Builds the form, attaches the number readers, then sizes and places the dialog and attaches it
// to the active document. The order matters: the placement needs the final size, and the document
// slot needs the finished form.
LaneAndBandProto::LaneAndBandProto(ApplicationWindow* mainWindow, QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags)
    , ui(std::make_unique<Ui::LaneAndBandProto>())
    , mMainWindow(ToolSupport::application(mainWindow))
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("Land And Band Prototype"));
    setAttribute(Qt::WA_DeleteOnClose);
    // Index 2 matches neither preset in on_gelMethodComboBox_currentIndexChanged, so the gel size
    // fields keep the texts from the form.
    ui->gelMethodComboBox->setCurrentIndex(2);
    // Every parameter is read when its step runs: a text its reader does not
    // take is never run as 0 but shows again what the field last took.
    for (QLineEdit* field : {ui->gelWidthLineEdit, ui->gelHeightLineEdit, ui->dyeFrontHeightLineEdit,
                             ui->fingerOffsetLineEdit, ui->hwRatioLineEdit, ui->tHigh1LineEdit, ui->tHigh2LineEdit,
                             ui->tLow1LineEdit, ui->tLow2LineEdit, ui->sigma1LineEdit, ui->sigma2LineEdit,
                             ui->maxProjectDistLineEdit})
        new KeptNumberValidator(field);
    // The band and peak finders keep these in single precision.
    for (QLineEdit* field : {ui->objectSensLineEdit, ui->objectFilterLineEdit, ui->objectShoulderLineEdit,
                             ui->sensLineEdit_2, ui->noiseLineEdit_2, ui->shoulderLineEdit_2, ui->sensLineEdit_3,
                             ui->noiseLineEdit_3, ui->shoulderLineEdit_3, ui->laneSensLineEdit, ui->laneNoiseLineEdit,
                             ui->laneShoulderLineEdit})
        new KeptNumberValidator(field, KeptNumberValidator::Single);
    // Pixel counts, taken as whole numbers of 32 bits.
    for (QLineEdit* field : {ui->minPixelsLineEdit, ui->maxPixelsLineEdit})
        new KeptNumberValidator(field, KeptNumberValidator::Decimal, double(INT32_MIN), double(INT32_MAX));
    for (QLineEdit* field : {ui->diskSizeLineEdit, ui->meanLineEdit, ui->meanLineEdit_2, ui->objectSizeLineEdit,
                             ui->sizeScaleLineEdit_2, ui->sizeScaleLineEdit_3, ui->laneMeanLineEdit,
                             ui->laneSizeScaleLineEdit})
        new KeptNumberValidator(field, KeptNumberValidator::Whole);
    // These whole numbers also get a lower limit of 0; the group above passes no limit.
    for (QLineEdit* field : {ui->laneMinJoinLineEdit, ui->laneMaxSrchWLineEdit, ui->laneMaxSrchHLineEdit})
        new KeptNumberValidator(field, KeptNumberValidator::Whole, 0.0);
    // Must come before the placement below, which uses width() and height() to keep the dialog on
    // the screen.
    fitToScreen();
    if (mMainWindow) {
        // Beside the main window, but never off the screen: a maximised main
        // window has nothing beside it.
        const QRect frame = mMainWindow->geometry();
        QPoint at(frame.right(), frame.top());
        if (QScreen* screen = mMainWindow->screen()) {
            const QMargins decoration = windowFrame();
            const QRect available = screen->availableGeometry().marginsRemoved(decoration);
            // right() is the last pixel inside the rectangle, hence the + 1. With available
            // columns 0 to 1919 and a dialog 600 wide, the largest x is 1919 - 600 + 1 = 1320, and
            // the dialog then covers 1320 to 1919. The outer max lets the left edge win when the
            // dialog is wider than the room, so its start stays visible.
            at.setX(std::max(available.left(), std::min(at.x(), available.right() - width() + 1)));
            at.setY(std::max(available.top(), std::min(at.y(), available.bottom() - height() + 1)));
        }
        move(at);
        // By name: the window class is only declared at this layer.
        connect(mMainWindow, SIGNAL(activeDocumentChanged(DocumentWindow*, DocumentWindow*)), this,
                SLOT(onActiveDocumentChanged(DocumentWindow*, DocumentWindow*)));
        // The signal reports later changes only, so a window that is already active is passed on
        // by hand.
        if (DocumentWindow* window = mMainWindow->activeDocumentWindow())
            onActiveDocumentChanged(window, nullptr);
    }
    ui->diffMakerComboBox->setCurrentIndex(2);
}

QMargins LaneAndBandProto::windowFrame() const
{
    // The window manager's frame is not known before the dialog is shown; the
    // main window's, or a title bar's worth, stands in for it.
    if (mMainWindow && mMainWindow->isVisible()) {
        // Each margin is the distance between the outer and inner rectangle on that side. An outer
        // corner at (100, 50) with an inner one at (108, 81) gives a left margin of 8 and a top
        // margin of 31. Equal rectangles mean no frame is known, and the fixed margins below are
        // used.
        const QRect outer = mMainWindow->frameGeometry();
        const QRect inner = mMainWindow->geometry();
        if (outer != inner) {
            return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                            outer.bottom() - inner.bottom());
        }
    }
    return QMargins(4, 30, 4, 4);
}

void LaneAndBandProto::fitToScreen()
{
    // The parameters are taller than a laptop screen: the tabs and the
    // display switches scroll, the button row stays in sight below them.
    const QSize whole = ui->mainLayout->sizeHint();
    auto* body = new QWidget;
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    // Each part is taken out of the main layout before it joins the new one; addWidget then makes
    // body its parent, so the part scrolls with it.
    for (QWidget* part : {static_cast<QWidget*>(ui->tabWidget_2), static_cast<QWidget*>(ui->groupBox_2)}) {
        ui->mainLayout->removeWidget(part);
        bodyLayout->addWidget(part);
    }
    auto* scroller = new QScrollArea(this);
    scroller->setObjectName(QStringLiteral("benchScrollArea"));
    scroller->setFrameShape(QFrame::NoFrame);
    // With no horizontal bar, content wider than the viewport could not be reached, so the width
    // below adds room for the vertical bar.
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setWidgetResizable(true);
    scroller->setWidget(body);
    // Index 0 puts the scroller above what is left in the layout, and stretch 1 lets it take the
    // spare height.
    ui->mainLayout->insertWidget(0, scroller, 1);

    QSize size(whole.width() + style()->pixelMetric(QStyle::PM_ScrollBarExtent), whole.height());
    // The main window's screen is preferred because the constructor places the dialog there; the
    // primary screen serves when there is no main window.
    const QScreen* screen = mMainWindow && mMainWindow->screen() ? mMainWindow->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QMargins decoration = windowFrame();
        const QSize room = screen->availableGeometry().marginsRemoved(decoration).size();
        // boundedTo limits width and height separately: 700 x 1400 in a room of 1900 x 1000
        // becomes 700 x 1000, and the parameters scroll.
        size = size.boundedTo(room);
    }
    resize(size);
}

LaneAndBandProto::~LaneAndBandProto()
{
    // The tool and the items leave the view they were put on, whichever
    // window is active now; a view that is gone took both with it.
    if (mView) {
        // The handler is looked up by its id and compared with ours, because another one may have
        // been registered under the same id since. That one must stay.
        if (mHandler && mView->handler(LaneAndBandProtoHandler::kId) == mHandler)
            mView->removeHandler(LaneAndBandProtoHandler::kId);
        removeBenchItems(mView->graphicsScene());
    }
    if (mInterpolationDialog) {
        // Its end would otherwise call back into this half-destroyed dialog.
        disconnect(mInterpolationDialog, nullptr, this, nullptr);
        mInterpolationDialog->close();
    }
}

LaneAndBandProtoHandler* LaneAndBandProto::handler() const
{
    return mHandler.data();
}

ZoomViewWidget* LaneAndBandProto::benchView() const
{
    return mView.data();
}

// Runs one step and turns the exceptions listed here into an error box. True means the step ran to
// its end; after false, callers must not count on its results. An exception of a type not listed
// passes through to the caller.
bool LaneAndBandProto::runGuarded(const std::function<void()>& step)
{
    QString message;
    try {
        step();
        return true;
    } catch (const OstrelNative::Exception& error) {
        message = error.message();
    } catch (const OstrelNative::CError& error) {
        message = QStringLiteral("%1 (%2)").arg(QString::fromLatin1(error.where)).arg(error.code);
    } catch (const std::bad_alloc&) {
        message = tr("Not enough memory for this step.");
    } catch (const std::exception& error) {
        // This handler has to follow the one for std::bad_alloc, which derives from std::exception
        // and would otherwise be caught here with its less helpful text.
        message = QString::fromLocal8Bit(error.what());
    }
    ToolSupport::showError(this, message);
    // A step may have changed part of the data before it threw, so the display is drawn again from
    // what is there now.
    refreshDisplay();
    return false;
}

// Gives the raw image of channel 0 in the active document, or null when there is no document, no
// such channel image or no raw image. Callers must test for null before they use it.
OstrelNative::RawImage* LaneAndBandProto::activeImage() const
{
    ScanDataItem* document = ToolSupport::activeDocument(mMainWindow);
    ScanImage* image = document ? document->channelImage(0) : nullptr;
    return image ? image->rawImage() : nullptr;
}

// Puts a fresh mouse tool on the active window's view and remembers both. Without a window or view
// it returns before changing mHandler or mView, so a caller that wants them empty in that case
// must clear them first, as onActiveDocumentChanged does.
void LaneAndBandProto::installHandler()
{
    DocumentWindow* window = mMainWindow ? mMainWindow->activeDocumentWindow() : nullptr;
    ZoomViewWidget* view = window ? mMainWindow->zoomViewOf(window) : nullptr;
    if (!view)
        return;
    // Whatever holds this id is removed first, so the view does not keep an earlier bench tool
    // next to the new one.
    view->removeHandler(LaneAndBandProtoHandler::kId);
    auto* handler = new LaneAndBandProtoHandler(view);
    mHandler = handler;
    mView = view;
    handler->init(mMainWindow, view, mMainWindow->documentOf(window));
    view->addHandler(handler);
    connect(handler, &LaneAndBandProtoHandler::areaOfInterestDefined, this, &LaneAndBandProto::onRubberbandDone);
    connect(handler, &LaneAndBandProtoHandler::clickedOnImage, this, &LaneAndBandProto::onClickedOnImage);
}

// Moves the bench from one view to another in a fixed order: clear the old views, forget them,
// then install on the new one. With a null current window it stops after the clearing, and the
// bench is attached to nothing.
void LaneAndBandProto::onActiveDocumentChanged(DocumentWindow* current, DocumentWindow* previous)
{
    // Everything goes from the view it was put on, which need not be the
    // previous window's when a window closed in between.
    if (mView) {
        if (mHandler && mView->handler(LaneAndBandProtoHandler::kId) == mHandler)
            mView->removeHandler(LaneAndBandProtoHandler::kId);
        removeBenchItems(mView->graphicsScene());
        disconnect(mView, &ZoomViewWidget::mouseMoved, this, &LaneAndBandProto::onMouseMoved);
    }
    // The previous window's view can differ from mView, so its items and mouse connection are
    // removed separately.
    if (previous) {
        if (ZoomViewWidget* old = mMainWindow->zoomViewOf(previous)) {
            removeBenchItems(old->graphicsScene());
            disconnect(old, &ZoomViewWidget::mouseMoved, this, &LaneAndBandProto::onMouseMoved);
        }
    }
    // Cleared before installHandler(), which leaves both untouched when the new window has no
    // view; the bench would otherwise still point at the old one.
    mHandler = nullptr;
    mView = nullptr;
    if (!current)
        return;
    installHandler();
    ScanDataItem* document = mMainWindow->documentOf(current);
    ScanImage* image = document ? document->channelImage(0) : nullptr;
    // The gel area starts as the whole image with inclusive pixel positions: an image 640 wide and
    // 480 high gives 0, 479, 639, 0. A gel area from the previous document is replaced, but it
    // stays when the new document has no image.
    if (image)
        mGelRect = OstrelNative::PixelRect{0, image->height() - 1, image->width() - 1, 0};
    // The unique connection keeps a second call for the same view from connecting twice, which
    // would run the read-out twice per mouse move.
    if (ZoomViewWidget* view = mMainWindow->zoomViewOf(current))
        connect(view, &ZoomViewWidget::mouseMoved, this, &LaneAndBandProto::onMouseMoved, Qt::UniqueConnection);
}

void LaneAndBandProto::onMouseMoved(float x, float y)
{
    // The texts start empty and are filled when the mouse is over the image, so leaving the image
    // or closing the document clears the labels.
    QString xText, yText, valueText;
    ScanDataItem* document = ToolSupport::activeDocument(mMainWindow);
    ScanImage* image = document ? document->channelImage(0) : nullptr;
    // The upper limits are exclusive: in an image 640 wide, x = 639.5 is still read and x = 640 is
    // not.
    if (image && x >= 0 && y >= 0 && x < image->width() && y < image->height()) {
        xText = QStringLiteral("%1").arg(x, 0, 'f', 2);
        yText = QStringLiteral("%1").arg(y, 0, 'f', 2);
        // The claim lives inside this block, so it is gone before the labels are updated.
        const OstrelNative::RawImageConstClaim claim(*image->rawImage());
        valueText = QStringLiteral("%1").arg(claim.interpolatedPixel(x, y), 0, 'f', 1);
    }
    ui->xLabel->setText(xText);
    ui->yLabel->setText(yText);
    ui->valueLabel->setText(valueText);
}

// ---- gel finder choice and presets

void LaneAndBandProto::on_gel1GroupBox_clicked(bool checked)
{
    // setChecked does not emit clicked, so the two group box slots keep exactly one box ticked
    // without calling each other.
    ui->gel2GroupBox->setChecked(!checked);
}

void LaneAndBandProto::on_gel2GroupBox_clicked(bool checked)
{
    ui->gel1GroupBox->setChecked(!checked);
}

void LaneAndBandProto::on_gelMethodComboBox_currentIndexChanged(int index)
{
    // Other indexes leave the size fields as they are, so sizes typed by hand survive that choice.
    if (index == 0)
        applyOldGelPreset();
    else if (index == 1)
        applyNewGelPreset();
}

// Overwrites both size fields; a size typed there earlier is lost.
void LaneAndBandProto::applyOldGelPreset()
{
    ui->gelHeightLineEdit->setText(QStringLiteral("%1").arg(67));
    ui->gelWidthLineEdit->setText(QStringLiteral("%1").arg(85));
}

void LaneAndBandProto::applyNewGelPreset()
{
    ui->gelHeightLineEdit->setText(QStringLiteral("%1").arg(80));
    ui->gelWidthLineEdit->setText(QStringLiteral("%1").arg(95));
}

// ---- execution order of the line steps

void LaneAndBandProto::on_execOrderListWidget_itemSelectionChanged()
{
    const bool selected = !ui->execOrderListWidget->selectedItems().isEmpty();
    ui->moveUpPushButton->setEnabled(selected);
    ui->moveDownPushButton->setEnabled(selected);
}

void LaneAndBandProto::on_moveUpPushButton_clicked()
{
    QListWidget* list = ui->execOrderListWidget;
    const int row = list->currentRow();
    // Row 0 is already at the top, and -1 means no current row.
    if (row <= 0)
        return;
    // takeItem removes the item without deleting it, so it belongs to this method until insertItem
    // hands it back to the list.
    QListWidgetItem* item = list->takeItem(row);
    list->insertItem(row - 1, item);
    // Taking the item out moved the current row, so it is set back to the moved item; repeated
    // clicks then keep moving the same step.
    list->setCurrentRow(row - 1);
}

void LaneAndBandProto::on_moveDownPushButton_clicked()
{
    QListWidget* list = ui->execOrderListWidget;
    const int row = list->currentRow();
    // The last row has nowhere to go. In an empty list the current row is -1, which the first test
    // catches.
    if (row < 0 || row >= list->count() - 1)
        return;
    QListWidgetItem* item = list->takeItem(row);
    // After the removal the following items have moved up by one, so row + 1 lands behind the old
    // neighbour. With A, B, C and row 0, taking A leaves B, C, and inserting at 1 gives B, A, C.
    list->insertItem(row + 1, item);
    list->setCurrentRow(row + 1);
}

// ---- display switches

void LaneAndBandProto::on_sarnekRectCheckBox_clicked() { refreshDisplay(); }
// These slots hang on clicked, which setChecked does not emit, so code can change several boxes
// and then refresh the display once.
void LaneAndBandProto::on_quorinRectCheckBox_clicked() { refreshDisplay(); }
void LaneAndBandProto::on_laneObjectCheckBox_clicked() { refreshDisplay(); }
void LaneAndBandProto::on_interpolatedCheckBox_clicked() { refreshDisplay(); }
void LaneAndBandProto::on_peaksHorizCheckBox_clicked() { refreshDisplay(); }
void LaneAndBandProto::on_peaksVertCheckBox_clicked() { refreshDisplay(); }
void LaneAndBandProto::on_peakObjectsCheckBox_clicked() { refreshDisplay(); }
void LaneAndBandProto::on_lanesCheckBox_clicked() { refreshDisplay(); }
void LaneAndBandProto::on_deletedObjectsCheckBox_clicked() { refreshDisplay(); }
void LaneAndBandProto::on_bandsCheckBox_clicked() { refreshDisplay(); }
void LaneAndBandProto::on_showRasterLaneLinesCB_clicked() { refreshDisplay(); }
void LaneAndBandProto::on_showInterpLaneLinesCB_clicked() { refreshDisplay(); }
void LaneAndBandProto::on_showLaneQuadsCheckBox_clicked() { refreshDisplay(); }

void LaneAndBandProto::on_showLaneFrameCheckBox_clicked()
{
    // The lane frame covers these overlays, so showing it hides them.
    const bool shown = ui->showLaneFrameCheckBox->isChecked();
    // All six boxes get the opposite of the frame switch, whatever they showed before: hiding the
    // frame ticks them all, including those the user had switched off.
    for (QCheckBox* box : {ui->peakObjectsCheckBox, ui->deletedObjectsCheckBox, ui->bandsCheckBox, ui->lanesCheckBox,
                           ui->laneObjectCheckBox, ui->interpolatedCheckBox})
        box->setChecked(!shown);
    refreshDisplay();
}

// ---- band sensitivity

void LaneAndBandProto::on_dummySpinBox_valueChanged(int value)
{
    // The value -1 stands for no choice and leaves the four boxes alone.
    if (value == -1)
        return;
    OstrelNative::RawImage* image = activeImage();
    if (!image)
        return;
    // The detector made here finds no bands. It turns one sensitivity value into a full parameter
    // set, which is copied into the boxes for a later run. If this throws, runGuarded reports it,
    // and boxes not reached yet keep their values.
    runGuarded([&] {
        OstrelNative::BandDetector detector(*image);
        detector.setSensitivityMode(OstrelNative::BandDetector::CustomSensitivity);
        detector.setSensitivity(value);
        // A reference into the detector, so it must not be used after the detector goes out of
        // scope.
        const OstrelNative::BandFinderParameters& block = detector.parameters();
        {
            // Each box is silenced while it is filled, so these values do not count as edits by
            // the user. The inner braces end each blocker right after its setValue.
            const QSignalBlocker blocker(ui->sensSpinBox);
            ui->sensSpinBox->setValue(static_cast<double>(block.sensitivity));
        }
        {
            const QSignalBlocker blocker(ui->sizeSpinBox);
            ui->sizeSpinBox->setValue(block.sizeScale);
        }
        {
            const QSignalBlocker blocker(ui->noiseSpinBox);
            // The box takes whole numbers, so the cast drops any fraction: 3.7 would show as 3.
            ui->noiseSpinBox->setValue(static_cast<int>(block.noiseFilter));
        }
        {
            const QSignalBlocker blocker(ui->shoulderSpinBox);
            ui->shoulderSpinBox->setValue(static_cast<int>(block.shoulder));
        }
    });
}

// The band detection reads these boxes when it runs.
void LaneAndBandProto::on_sensSpinBox_valueChanged(double) {}
void LaneAndBandProto::on_sizeSpinBox_valueChanged(int) {}
void LaneAndBandProto::on_noiseSpinBox_valueChanged(int) {}
void LaneAndBandProto::on_shoulderSpinBox_valueChanged(int) {}
