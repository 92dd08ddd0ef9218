/*
 * Keeps the style controls and the annotation handler of the active window's view in step, in both
 * directions: edits in the controls go to the handler, and a selection reported by the handler is
 * written back into the controls. Attaching a window finds or creates its handler and puts the
 * scene into annotation editing; detaching takes that back. Adding is a mode on top of this: an
 * add button arms the handler and sets a cursor, and onAnnotationCreated disarms both after one
 * annotation. Slots that use mHandler check it first, because no handler is set while no window is
 * attached.
 */
#include "toolboxes/AnnotationToolBoxWidget.h"

#include "ui_AnnotationToolBoxWidget.h"

#include "controllers/AnnotationController.h"
#include "document/DisplaySettings.h"
#include "document/ScanDataItem.h"
#include "controllers/AnnotationHandler.h"
#include "settings/FKSettings.h"
#include "views/GraphicsScene.h"
#include "views/ZoomViewWidget.h"
#include "widgets/ApplicationWindow.h"
#include "widgets/IntValidator.h"
#include "widgets/TypedNumber.h"

#include <QApplication>
#include <QCursor>
#include <QLineEdit>
#include <QPixmap>
#include <QSignalBlocker>

#include <algorithm>

namespace {

// The sizes offered at the start; others can be typed, and selectPointSize appends those it meets
// in annotations.
const int kStandardSizes[] = {6, 7, 8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};

constexpr int kSmallestSize = 2;
constexpr int kLargestSize = 1000;

// The font with the text's point size, read as the size field's validator
// reads it; a text that is no size above 0 keeps the font's, and so does a
// size above the field's top while it is typed ("1500"): leaving the field
// puts the top in its place, and that is what the annotations get.
QFont withPointSize(QFont font, const QString& text)
{
    // "14" gives 14, while an empty text, "0" or "1500" leaves the font's own size. The lower
    // limit here is 1, not kSmallestSize, because selectPointSize may rightly show a 1 pt text.
    bool ok = false;
    const int size = typedInteger(text, &ok);
    if (ok && size > 0 && size <= kLargestSize)
        font.setPointSize(size);
    return font;
}

} // namespace

AnnotationToolBoxWidget::AnnotationToolBoxWidget(const QString& title, ApplicationWindow* applicationWindow,
                                                 QWidget* parent, Qt::WindowFlags flags)
    : ToolBoxWidget(title, applicationWindow, parent, flags)
    , ui(std::make_unique<Ui::AnnotationToolBoxWidget>())
    , mSettings(FKSettings().annotationSettings())
{
    // Connects the slots by name, so filling the controls below already calls some of them; they
    // change annotations only once a handler is installed.
    ui->setupUi(this);
    compactAlignmentButtons({ui->alignLeftButton, ui->alignHCenterButton, ui->alignRightButton, ui->alignTopButton,
                             ui->alignVCenterButton, ui->alignBottomButton});
    const QChar degree(0x00B0);
    ui->leftRotButton->setText(tr("90%1 Left").arg(degree));
    ui->rightRotButton->setText(tr("90%1 Right").arg(degree));

    ui->objectColor->insertStandardColors();
    ui->bkgColor->insertStandardColors();
    // Only the background gets this entry, a colour with alpha 0 placed ahead of the standard
    // ones.
    ui->bkgColor->insertColor(0, QColor(0, 0, 0, 0), tr("Transparent"));
    ui->objectColor->setCurrentColor(mSettings.color(AnnotationSettings::TextColor));
    ui->bkgColor->setCurrentColor(mSettings.color(AnnotationSettings::TextBackgroundColor));
    ui->fontComboBox->setCurrentFont(mSettings.font(AnnotationSettings::Font));

    ui->sizeComboBox->setEditable(true);
    ui->sizeComboBox->setInsertPolicy(QComboBox::InsertAlphabetically);
    for (int size : kStandardSizes)
        ui->sizeComboBox->addItem(QString::number(size));
    // The combo box must be the validator's parent: selectPointSize looks the validator up among
    // the box's children to move its lower bound.
    ui->sizeComboBox->setValidator(new IntValidator(kSmallestSize, kLargestSize, ui->sizeComboBox));
    selectPointSize(mSettings.intValue(AnnotationSettings::PointSize));

    setPropertyControlsEnabled(false);
    ui->infoLabel->clear();
    ui->iconLabel->hide();
    applyButtonStyle({ui->addTextButton, ui->addArrowButton});
}

AnnotationToolBoxWidget::~AnnotationToolBoxWidget()
{
    // The override cursor belongs to the whole application and would outlive this widget.
    restoreToolCursor();
}

AnnotationHandler* AnnotationToolBoxWidget::handler() const
{
    return mHandler;
}

// ---------------------------------------------------------------- style

AnnotationData AnnotationToolBoxWidget::currentStyle() const
{
    AnnotationData style;
    // The font box decides the family and the size box the size; the font box's own point size
    // counts only when the size text is unusable.
    style.setFont(withPointSize(ui->fontComboBox->currentFont(), ui->sizeComboBox->currentText()));
    style.setTextColor(ui->objectColor->currentColor());
    style.setBackgroundColor(ui->bkgColor->currentColor());
    return style;
}

// The lower bound is set anew on each call: a size of 1 brings it down to 1, and a following 14
// puts it back to 2.
void AnnotationToolBoxWidget::selectPointSize(int size)
{
    // A text read from a file may be smaller than the box lets be typed
    // (1 pt): the box shows its size and keeps it as it is passed through,
    // rather than correcting it to the smallest it takes.
    if (auto* validator = ui->sizeComboBox->findChild<IntValidator*>())
        validator->setBottom(std::clamp(size, 1, kSmallestSize));
    const QString text = QString::number(size);
    int index = ui->sizeComboBox->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // A size outside the list, such as 13, is appended at the end, not sorted in; the next call
    // finds it there.
    if (index < 0) {
        ui->sizeComboBox->addItem(text);
        index = ui->sizeComboBox->count() - 1;
    }
    // This can emit the box's change signals, which apply the size to the handler's annotations. A
    // caller that only wants to show a size has to block them, as onSelectionChanged does.
    ui->sizeComboBox->setCurrentIndex(index);
}

void AnnotationToolBoxWidget::setPropertyControlsEnabled(bool enabled)
{
    // The casts give the braced list a single element type, which the loop needs because the
    // controls are of different classes.
    for (QWidget* control : {static_cast<QWidget*>(ui->objectColor), static_cast<QWidget*>(ui->bkgColor),
                             static_cast<QWidget*>(ui->fontComboBox), static_cast<QWidget*>(ui->sizeComboBox),
                             static_cast<QWidget*>(ui->leftRotButton), static_cast<QWidget*>(ui->rightRotButton)})
        control->setEnabled(enabled);
}

void AnnotationToolBoxWidget::enableObjectColorOnly()
{
    // Everything goes off first, so the result does not depend on which controls were enabled
    // before.
    setPropertyControlsEnabled(false);
    ui->objectColor->setEnabled(true);
}

void AnnotationToolBoxWidget::setAlignButtonsEnabled(bool enabled)
{
    for (QWidget* button : {ui->alignLeftButton, ui->alignHCenterButton, ui->alignRightButton, ui->alignTopButton,
                            ui->alignVCenterButton, ui->alignBottomButton})
        button->setEnabled(enabled);
}

void AnnotationToolBoxWidget::refreshPropertyControls()
{
    // Texts take precedence over arrows in a mixed selection, as in onSelectionChanged. With a
    // text selected the controls stay as they are.
    if (mHandler && mHandler->hasSelectedTexts())
        return;
    if (mHandler && mHandler->hasSelectedArrows())
        enableObjectColorOnly();
    else
        setPropertyControlsEnabled(false);
}

void AnnotationToolBoxWidget::applySize(const QString& text)
{
    if (mHandler)
        mHandler->setAnnotationFont(withPointSize(ui->fontComboBox->currentFont(), text));
}

void AnnotationToolBoxWidget::on_fontComboBox_currentFontChanged(const QFont& font)
{
    // The size comes from the size box, so choosing another family does not change it.
    if (mHandler)
        mHandler->setAnnotationFont(withPointSize(font, ui->sizeComboBox->currentText()));
}

void AnnotationToolBoxWidget::on_sizeComboBox_currentIndexChanged(int)
{
    applySize(ui->sizeComboBox->currentText());
}

void AnnotationToolBoxWidget::on_sizeComboBox_editTextChanged(const QString& text)
{
    // A size typed part-way ("1" on the way to "14") is outside the range and
    // would turn the selected texts unreadably small for one step.
    QString probe = text;
    int position = 0;
    if (const QValidator* validator = ui->sizeComboBox->validator()) {
        if (validator->validate(probe, position) != QValidator::Acceptable)
            return;
    }
    applySize(text);
}

void AnnotationToolBoxWidget::on_objectColor_activated(const QColor& color)
{
    if (mHandler)
        mHandler->setObjectColor(color);
}

void AnnotationToolBoxWidget::on_bkgColor_activated(const QColor& color)
{
    if (mHandler)
        mHandler->setBackgroundColor(color);
}

void AnnotationToolBoxWidget::on_leftRotButton_clicked()
{
    if (mHandler)
        mHandler->rotateLeft();
}

void AnnotationToolBoxWidget::on_rightRotButton_clicked()
{
    if (mHandler)
        mHandler->rotateRight();
}

// ---------------------------------------------------------------- alignment

void AnnotationToolBoxWidget::align(int mode)
{
    // Goes to the document's controller, not to the handler. The six slots below pass 0, 1, 2 for
    // left, horizontal centre, right and 3, 4, 5 for top, vertical centre, bottom; the controller
    // has to read the numbers in the same way.
    if (ScanDataItem* document = documentOf(activeDocumentWindow()))
        document->annotationController()->alignAnnotations(mode);
}

void AnnotationToolBoxWidget::on_alignLeftButton_clicked()
{
    align(0);
}

void AnnotationToolBoxWidget::on_alignHCenterButton_clicked()
{
    align(1);
}

void AnnotationToolBoxWidget::on_alignRightButton_clicked()
{
    align(2);
}

void AnnotationToolBoxWidget::on_alignTopButton_clicked()
{
    align(3);
}

void AnnotationToolBoxWidget::on_alignVCenterButton_clicked()
{
    align(4);
}

void AnnotationToolBoxWidget::on_alignBottomButton_clicked()
{
    align(5);
}

// ---------------------------------------------------------------- adding

void AnnotationToolBoxWidget::setToolCursor(const QString& picture)
{
    // The hot spot is the picture's top left corner.
    const QCursor cursor(QPixmap(picture), 0, 0);
    // Qt keeps override cursors on a stack. Replacing the top one instead of pushing a second
    // keeps this tool box at one entry, so a single restore is enough.
    if (mOverrideCursor) {
        QApplication::changeOverrideCursor(cursor);
    } else {
        QApplication::setOverrideCursor(cursor);
        mOverrideCursor = true;
    }
}

void AnnotationToolBoxWidget::restoreToolCursor()
{
    // Only the cursor this tool box set: another one on the stack (a busy
    // cursor of a running operation) is not this tool box's to take off.
    if (!mOverrideCursor)
        return;
    QApplication::restoreOverrideCursor();
    mOverrideCursor = false;
}

void AnnotationToolBoxWidget::useRubberBandSelection(DocumentWindow* window)
{
    ZoomViewWidget* view = zoomViewOf(window);
    if (!view)
        return;
    // The rubber band selects whatever it touches; an item need not lie wholly inside it.
    view->setRubberBandSelectionMode(Qt::IntersectsItemShape);
    view->setDragMode(QGraphicsView::RubberBandDrag);
}

void AnnotationToolBoxWidget::on_addTextButton_clicked()
{
    // Done for both states of the button: it clears the arrow tool's cursor when switching over,
    // and this tool's own when the button is released.
    restoreToolCursor();
    DocumentWindow* window = activeDocumentWindow();
    if (ui->addTextButton->isChecked()) {
        setPropertyControlsEnabled(true);
        // setChecked() does not emit clicked, so the arrow button's slot does not run and cannot
        // reset the tool chosen below.
        ui->addArrowButton->setChecked(false);
        setToolCursor(QStringLiteral(":/commonQt/TextCursor.png"));
        if (mHandler) {
            mHandler->addMode = true;
            mHandler->tool = AnnotationHandler::AddText;
            // Hands over the style shown in the controls, so the new text starts with it.
            mHandler->setAnnotationStyle(currentStyle());
        }
        // With rubber band dragging left on, a press meant to place a text could start a
        // selection.
        if (ZoomViewWidget* view = zoomViewOf(window))
            view->setDragMode(QGraphicsView::NoDrag);
    } else {
        if (mHandler) {
            mHandler->addMode = false;
            mHandler->tool = AnnotationHandler::NoTool;
        }
        refreshPropertyControls();
        useRubberBandSelection(window);
    }
}

void AnnotationToolBoxWidget::on_addArrowButton_clicked()
{
    restoreToolCursor();
    if (ui->addArrowButton->isChecked()) {
        ui->addTextButton->setChecked(false);
        setToolCursor(QStringLiteral(":/commonQt/ArrowCursor.png"));
        // Object colour is the one style control left open for an arrow, though the handler still
        // receives the complete style.
        enableObjectColorOnly();
        if (mHandler) {
            mHandler->addMode = true;
            mHandler->tool = AnnotationHandler::AddArrow;
            mHandler->setAnnotationStyle(currentStyle());
        }
    } else {
        if (mHandler) {
            mHandler->addMode = false;
            mHandler->tool = AnnotationHandler::NoTool;
        }
        refreshPropertyControls();
    }
}

void AnnotationToolBoxWidget::onBeginAnnotationCreate()
{
    // Until onAnnotationCreated, selection changes are ignored; an empty selection reported while
    // the item is being made would otherwise disable the controls just enabled here.
    mCreating = true;
    setPropertyControlsEnabled(true);
}

void AnnotationToolBoxWidget::onAnnotationCreated()
{
    // Cleared first, so that a selection reported from here on reaches the controls again.
    mCreating = false;
    restoreToolCursor();
    if (mHandler) {
        mHandler->addMode = false;
        mHandler->tool = AnnotationHandler::NoTool;
    }
    // Each click on an add button is good for one annotation; the button is released here and must
    // be pressed again for the next.
    ui->addTextButton->setChecked(false);
    ui->addArrowButton->setChecked(false);
    useRubberBandSelection(activeDocumentWindow());
}

void AnnotationToolBoxWidget::onSelectionChanged(const QList<AnnotationData>& selection)
{
    if (mCreating)
        return;
    if (selection.isEmpty()) {
        setPropertyControlsEnabled(false);
        setAlignButtonsEnabled(false);
        return;
    }
    // Aligning needs at least two annotations.
    setAlignButtonsEnabled(selection.count() > 1);
    // Without the blockers, showing a value would come back through the slots as an edit: the font
    // and size of one annotation would be written to the handler and could spread over the whole
    // selection.
    const QSignalBlocker blockObject(ui->objectColor);
    const QSignalBlocker blockBackground(ui->bkgColor);
    const QSignalBlocker blockFont(ui->fontComboBox);
    const QSignalBlocker blockSize(ui->sizeComboBox);
    bool textSeen = false;
    // The controls end up with the values of the last annotation that sets them. With texts of 10
    // pt and then 14 pt selected, the size box shows 14.
    for (const AnnotationData& annotation : selection) {
        if (annotation.isText()) {
            setPropertyControlsEnabled(true);
            ui->objectColor->setCurrentColor(annotation.textColor());
            ui->bkgColor->setCurrentColor(annotation.backgroundColor());
            ui->fontComboBox->setCurrentFont(annotation.font());
            selectPointSize(annotation.font().pointSize());
            textSeen = true;
        } else if (annotation.isArrow()) {
            // One text is enough to keep all controls enabled. An arrow before the text disables
            // them only until the text is reached, and an arrow after it leaves them alone.
            if (!textSeen)
                enableObjectColorOnly();
            ui->objectColor->setCurrentColor(annotation.textColor());
        } else {
            continue;
        }
        if (mHandler)
            mHandler->setAnnotationStyle(annotation);
    }
}

// ---------------------------------------------------------------- attachment

void AnnotationToolBoxWidget::installHandler(DocumentWindow* window)
{
    ZoomViewWidget* view = zoomViewOf(window);
    ScanDataItem* document = documentOf(window);
    if (!view || !document)
        return;
    // The view may still hold an annotation handler; it is used again, since a second one would
    // react to the same input.
    auto* handler = dynamic_cast<AnnotationHandler*>(view->handler(AnnotationHandler::kToolId));
    if (!handler) {
        handler = new AnnotationHandler(currentStyle());
        handler->init(applicationWindow(), view, document);
        view->addHandler(handler);
    }
    // A handler used again may still be armed from earlier, while the add buttons start out
    // released.
    handler->addMode = false;
    mHandler = handler;
    mHandlerId = handler->id();
    // The unique connections matter for a handler used again, whose signals would otherwise call
    // each slot twice.
    connect(handler, &AnnotationHandler::beginAnnotationCreate, this,
            &AnnotationToolBoxWidget::onBeginAnnotationCreate, Qt::UniqueConnection);
    connect(handler, &AnnotationHandler::annotationCreated, this, &AnnotationToolBoxWidget::onAnnotationCreated,
            Qt::UniqueConnection);
    connect(handler, &AnnotationHandler::selectionsChanged, this, &AnnotationToolBoxWidget::onSelectionChanged,
            Qt::UniqueConnection);
}

void AnnotationToolBoxWidget::removeHandler(DocumentWindow* window)
{
    // Disconnected before the view removes the handler, so nothing it emits on the way out reaches
    // this tool box.
    if (mHandler)
        disconnect(mHandler, nullptr, this, nullptr);
    ZoomViewWidget* view = zoomViewOf(window);
    if (view && mHandlerId != kNoHandler)
        view->removeHandler(mHandlerId);
    mHandlerId = kNoHandler;
    mHandler = nullptr;
}

void AnnotationToolBoxWidget::attachDocumentWindow(DocumentWindow* window)
{
    // Ahead of the early return, so the cursor is given back even when there is no window to
    // attach.
    restoreToolCursor();
    ScanDataItem* document = documentOf(window);
    ZoomViewWidget* view = zoomViewOf(window);
    if (!document || !view)
        return;
    DisplaySettings settings = document->displaySettings();
    // Hidden annotations could not be seen while being edited, so they are switched on. The
    // settings are written back only when this changes them.
    if (!settings.showAnnotations) {
        settings.showAnnotations = true;
        document->setDisplaySettings(settings);
    }
    document->annotationController()->setItemsEditable(true);
    useRubberBandSelection(window);
    installHandler(window);
    if (GraphicsScene* scene = view->graphicsScene())
        scene->editMode = GraphicsScene::AnnotationEditing;
    setLaneFrameToolMode(12, window);
}

void AnnotationToolBoxWidget::detachDocumentWindow(DocumentWindow* window)
{
    restoreToolCursor();
    // A null window skips the view and document, but the creation flag and the buttons below are
    // reset all the same.
    if (window) {
        ZoomViewWidget* view = zoomViewOf(window);
        if (GraphicsScene* scene = view ? view->graphicsScene() : nullptr) {
            scene->editMode = GraphicsScene::NoEditing;
            scene->clearFocus();
            // Comes before removeHandler, while the handler is still connected, so the emptied
            // selection can still reach onSelectionChanged.
            scene->clearSelection();
        }
        removeHandler(window);
        setLaneFrameToolMode(0, window);
        if (view)
            view->setDragMode(QGraphicsView::NoDrag);
        if (ScanDataItem* document = documentOf(window)) {
            if (AnnotationController* controller = document->annotationController())
                controller->setItemsEditable(false);
        }
    }
    // An annotation begun but not finished in the old window would otherwise leave this set, and
    // selections in the next window would be ignored.
    mCreating = false;
    ui->addTextButton->setChecked(false);
    ui->addArrowButton->setChecked(false);
}

void AnnotationToolBoxWidget::activate()
{
    ToolBoxWidget::activate();
    attachDocumentWindow(activeDocumentWindow());
    ui->infoLabel->setText(tr("While editing text, press Shift-Enter to add a line"));
    ui->iconLabel->show();
}

void AnnotationToolBoxWidget::deactivate()
{
    ToolBoxWidget::deactivate();
    detachDocumentWindow(activeDocumentWindow());
}

void AnnotationToolBoxWidget::onActiveDocumentChanged(DocumentWindow* current, DocumentWindow* previous)
{
    // Has to precede the attach: removeHandler works on mHandler and mHandlerId, which must still
    // be those of the previous window. Both calls accept null, for the first window opened and the
    // last one closed.
    detachDocumentWindow(previous);
    ui->addTextButton->setEnabled(current != nullptr);
    ui->addArrowButton->setEnabled(current != nullptr);
    attachDocumentWindow(current);
}
