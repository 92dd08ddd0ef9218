/*
 * Keeps the standard, the lane list and the regression method in step with the active window's
 * lane frame, in both directions. Changes of the document arrive through the attached manager's
 * signal and refreshFromDocument() writes them into the controls. Changes by the user go through
 * the slots: once the frame has a standard lane they end in updateAnalysis(), which hands a copy
 * of the frame to the controller, and before that the standard and the method are set directly in
 * the shown frame. attach() and detach() limit the following to the time the page is active.
 */
#include "toolboxes/StandardToolBoxWidget.h"

#include "toolboxes/StandardSave.h"
#include "ui_StandardToolBoxWidget.h"

#include "document/DisplaySettings.h"
#include "controllers/LaneAndBandController.h"
#include "document/LaneAndBandManager.h"
#include "document/ScanDataItem.h"
#include "document/StandardLanesString.h"
#include "document/StandardsManager.h"
#include "items/GraphicsLaneFrameItem.h"
#include "model/Lane.h"
#include "model/LaneFrame.h"
#include "protocols/ProtocolSettings.h"
#include "system/Exception.h"
#include "toolboxes/ManageStandardsDialog.h"
#include "widgets/ApplicationWindow.h"
#include "widgets/Dialogs.h"

#include <QKeyEvent>
#include <QSignalBlocker>

#include <exception>

using OstrelNative::LaneFrame;
using OstrelNative::Standard;

StandardToolBoxWidget::StandardToolBoxWidget(const QString& title, ApplicationWindow* applicationWindow,
                                             QWidget* parent, Qt::WindowFlags flags)
    : ToolBoxWidget(title, applicationWindow, parent, flags), ui(std::make_unique<Ui::StandardToolBoxWidget>())
{
    // This also connects the on_object_signal slots by name, so renaming a form widget or such a
    // slot breaks the link without a compile error.
    ui->setupUi(this);
    ui->verticalLayout_2->setContentsMargins(0, 0, 0, 0);
    // Without an application window or its manager the page still works, but does not hear of
    // edits to the stored standards.
    if (applicationWindow && applicationWindow->standardsManager()) {
        connect(applicationWindow->standardsManager(), &StandardsManager::standardsChanged, this,
                &StandardToolBoxWidget::onStandardsChanged);
    }
    fillRegressionMethodCombo(ui->fitComboBox, 0);
    // Lets eventFilter() see the Tab key before the field does.
    ui->lanesLineEdit->installEventFilter(this);
}

StandardToolBoxWidget::~StandardToolBoxWidget() = default;

// ---------------------------------------------------------------- attachment

void StandardToolBoxWidget::attach(DocumentWindow* window)
{
    ScanDataItem* document = documentOf(window);
    LaneAndBandManager* manager = document ? document->laneAndBandManager() : nullptr;
    // Returning early for the same manager keeps a single connection; a second one would run the
    // refresh twice for each change. A null window gives a null manager and so only detaches.
    if (manager == mManager)
        return;
    detach();
    mManager = manager;
    if (manager)
        connect(manager, &LaneAndBandManager::laneFrameModified, this, &StandardToolBoxWidget::onLaneFrameModified);
}

void StandardToolBoxWidget::detach()
{
    // The QPointer turns null by itself when the manager is destroyed, so no disconnect is tried
    // on a dead object.
    if (mManager)
        disconnect(mManager, &LaneAndBandManager::laneFrameModified, this,
                   &StandardToolBoxWidget::onLaneFrameModified);
    mManager = nullptr;
}

void StandardToolBoxWidget::activate()
{
    ToolBoxWidget::activate();
    DocumentWindow* window = activeDocumentWindow();
    if (!window)
        return;
    // A window without a lane frame disables the page but is still attached, and the refresh then
    // returns at once.
    setEnabled(laneFrameItem(window) != nullptr);
    attach(window);
    refreshFromDocument(window);
}

void StandardToolBoxWidget::deactivate()
{
    ToolBoxWidget::deactivate();
    setLaneFrameToolMode(0);
    detach();
    // Undoes a disabling made for a document without lanes, so it does not outlast the active
    // time.
    setEnabled(true);
}

void StandardToolBoxWidget::onActiveDocumentChanged(DocumentWindow* current, DocumentWindow* previous)
{
    if (previous)
        setLaneFrameToolMode(0, previous);
    // A document without lanes is followed too: lanes it gets later enable
    // the tool box.
    attach(current);
    if (current && laneFrameItem(current))
        refreshFromDocument(current);
    // When no current window is passed, the active one is asked instead.
    setEnabled(laneFrameItem(current ? current : activeDocumentWindow()) != nullptr);
}

void StandardToolBoxWidget::onLaneFrameModified(int frameId)
{
    DocumentWindow* window = activeDocumentWindow();
    // The id -1 skips the refresh of the controls, but the enabled state is worked out again in
    // either case.
    if (frameId != -1)
        refreshFromDocument(window);
    setEnabled(laneFrameItem(window) != nullptr);
}

// ---------------------------------------------------------------- standard and frame

Standard StandardToolBoxWidget::lookupStandard(const QString& name) const
{
    // A stored standard wins over the custom one. The name is not compared with the custom
    // standard's own, and when neither is defined the result is an undefined standard.
    const Standard stored = StandardsManager::standard(name);
    if (!stored.isDefined() && mCustomStandard.isDefined())
        return mCustomStandard;
    return stored;
}

// Sets the shown name and the members only; no frame is changed. A standard whose name is not
// known here becomes the custom one, while a known one leaves the earlier custom standard in
// place. An undefined standard shows the first of all standards, or an empty name when there are
// none.
void StandardToolBoxWidget::setStandard(const Standard& standard)
{
    QString name;
    if (standard.isDefined()) {
        name = QString::fromStdWString(standard.name());
        if (!StandardsManager::standardExists(name))
            mCustomStandard = standard;
    } else {
        const std::vector<Standard> all = StandardsManager::allStandards();
        if (!all.empty())
            name = QString::fromStdWString(all.front().name());
    }
    ui->stdLineEdit->setText(name);
    // A name longer than the field then shows its beginning, and the tool tip holds it whole.
    ui->stdLineEdit->setCursorPosition(0);
    ui->stdLineEdit->setToolTip(name);
    mStandardName = name;
}

void StandardToolBoxWidget::refreshFromDocument(DocumentWindow* window)
{
    GraphicsLaneFrameItem* item = window ? laneFrameItem(window) : nullptr;
    if (!item)
        return;
    LaneFrame& frame = item->laneFrame();
    const Standard standard = frame.standard();
    setStandard(standard);
    // setStandard() has just chosen a name for an undefined standard; the frame gets the same one
    // so that display and data agree. This writes to the shown frame directly, without the
    // controller.
    if (!standard.isDefined())
        frame.setStandard(StandardsManager::standard(mStandardName));

    ui->lanesLineEdit->setText(StandardLanesString(QString()).displayText(frame));

    {
        // Without the blocker, showing the frame's method would count as a choice by the user and
        // start an analysis from within the refresh.
        const QSignalBlocker blocker(ui->fitComboBox);
        const int index =
            ui->fitComboBox->findText(QString::fromStdWString(OstrelNative::mwRegressionName(frame.regressionMethod())),
                                      Qt::MatchExactly);
        // A method name missing from the list gives -1, and the combo box then keeps its entry.
        if (index >= 0)
            ui->fitComboBox->setCurrentIndex(index);
    }

    if (item->toolMode() != GraphicsLaneFrameItem::PickStandardLanes)
        item->setToolMode(GraphicsLaneFrameItem::PickStandardLanes, -1);

    if (ScanDataItem* document = documentOf(window)) {
        DisplaySettings settings = document->displaySettings();
        // Written back only when one of the two is off, so repeated refreshes do not set the
        // display settings again.
        if (!settings.showBands || !settings.showMWLegend) {
            settings.showBands = true;
            settings.showMWLegend = true;
            document->setDisplaySettings(settings);
        }
    }
}

// The pointer leads into the frame item, which an analysis rebuilds, so do not use it after
// updateAnalysis().
LaneFrame* StandardToolBoxWidget::standardLaneFrame() const
{
    GraphicsLaneFrameItem* item = laneFrameItem();
    if (!item)
        return nullptr;
    LaneFrame& frame = item->laneFrame();
    for (const auto& lane : frame.lanes()) {
        if (lane->isStandardLane())
            return &frame;
    }
    return nullptr;
}

void StandardToolBoxWidget::updateAnalysis(const LaneFrame* frame)
{
    DocumentWindow* window = activeDocumentWindow();
    ScanDataItem* document = documentOf(window);
    if (!document)
        return;
    if (!frame) {
        GraphicsLaneFrameItem* item = laneFrameItem(window);
        if (!item)
            return;
        frame = &item->laneFrame();
    }
    // The analysis rebuilds the frame items; the frame must not be one of them.
    const LaneFrame copy(*frame);
    // Read once before the analysis, so the protocol settings below get the same lanes and method
    // it ran with, even if a refresh rewrites the controls in between.
    const QString lanes = ui->lanesLineEdit->text();
    // The position in the combo box serves as the method number, so the order of its entries
    // matters.
    const int method = ui->fitComboBox->currentIndex();
    QString error;
    // Analysis errors show in the results (standard lines, curves), not here.
    document->laneAndBandController()->analyzeMolecularWeight(copy, lanes, lookupStandard(mStandardName), method,
                                                              error);
    // The choices are recorded whether or not the analysis reported an error.
    if (ProtocolSettings* settings = document->protocolSettings()) {
        settings->setEnableMwAnalysis(true);
        settings->setStandardName(mStandardName);
        settings->setStandardLanes(lanes);
        settings->setInterpolationMethod(method);
    }
}

void StandardToolBoxWidget::applyStandard(const QString& name)
{
    GraphicsLaneFrameItem* item = laneFrameItem();
    if (!item)
        return;
    // With a standard lane present the change goes through a copy and the analysis; otherwise
    // there is nothing to analyze and the frame just keeps the standard for later.
    if (standardLaneFrame()) {
        LaneFrame copy(item->laneFrame());
        copy.setStandard(lookupStandard(name));
        ScanDataItem* document = documentOf(activeDocumentWindow());
        if (!document)
            return;
        // The standard bands are found again for the new standard's values.
        for (const auto& lane : copy.lanes()) {
            // These lanes are already marked; switching them on again in the copy is what renews
            // their bands, so the new standard has to be set before this loop.
            if (lane->isStandardLane())
                document->laneAndBandController()->toggleStandardLane(copy, lane->id(), true);
        }
        updateAnalysis(&copy);
    } else {
        item->laneFrame().setStandard(lookupStandard(name));
    }
}

// ---------------------------------------------------------------- controls

void StandardToolBoxWidget::on_changeButton_clicked()
{
    // Asked only when the current name is not stored here and a custom standard could be lost by
    // choosing another.
    if (!StandardsManager::standard(mStandardName).isDefined() && mCustomStandard.isDefined()) {
        const QMessageBox::StandardButton answer = Dialogs::question(
            this, tr("Add Custom Standard"),
            tr("The Standard used in the results file is a custom Standard.\n\n"
               "Do you want to copy this Standard onto this computer?"),
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::NoButton);
        // Cancel, or closing the box, ends the whole action. No goes on to the dialog without
        // saving.
        if (answer != QMessageBox::Yes && answer != QMessageBox::No)
            return;
        if (answer == QMessageBox::Yes) {
            StandardsManager* manager = applicationWindow() ? applicationWindow()->standardsManager() : nullptr;
            // Stands in when there is no shared manager to save through.
            StandardsManager local;
            // The name came with the document: the keeper saves it only as a
            // plain file name inside the standards folder.
            if (!saveStandardOrWarn(this, manager ? *manager : local, mCustomStandard))
                return;
        }
    }

    DocumentWindow* window = activeDocumentWindow();
    ScanDataItem* document = documentOf(window);
    ManageStandardsDialog dialog(applicationWindow(), document ? document->protocolSettings() : nullptr, this);
    dialog.selectStandard(mStandardName);
    Dialogs::exec(dialog);
    // The name selected at the end is used whichever way the dialog was closed.
    const QString name = dialog.selectedStandardName();
    // Has to come before applyStandard(): the analysis looks up mStandardName, not the name passed
    // along, and would otherwise run with the previous standard.
    setStandard(StandardsManager::standard(name));
    applyStandard(name);
    refreshFromDocument(activeDocumentWindow());
}

void StandardToolBoxWidget::on_lanesLineEdit_editingFinished()
{
    DocumentWindow* window = activeDocumentWindow();
    GraphicsLaneFrameItem* item = laneFrameItem(window);
    ScanDataItem* document = documentOf(window);
    if (!item || !document)
        return;
    const LaneFrame& frame = item->laneFrame();
    const int laneCount = int(frame.lanes().size());

    // The typed text is brought into normal form for this number of lanes and shown that way, so
    // that the comparison below is between lists in the same notation.
    const QString newText = StandardLanesString(ui->lanesLineEdit->text()).normalizedText(laneCount);
    ui->lanesLineEdit->setText(newText);
    const QString oldText = StandardLanesString(QString()).displayText(frame);
    // The signal comes on Enter and on leaving the field, and Tab calls this as well. An unchanged
    // list ends here, so a repeated call does not run a second analysis.
    if (newText == oldText)
        return;

    LaneFrame copy(frame);
    const QList<int> oldLanes = StandardLanesString(oldText).laneNumbers(laneCount);
    const QList<int> newLanes = StandardLanesString(newText).laneNumbers(laneCount);
    LaneAndBandController* controller = document->laneAndBandController();
    auto toggle = [&](int n, bool on) {
        // Lane numbers count from 1 and the vector from 0: number 3 is lanes()[2]. Numbers outside
        // the frame are skipped before they can index it.
        if (n < 1 || n > laneCount)
            return;
        controller->toggleStandardLane(copy, copy.lanes()[std::size_t(n - 1)]->id(), on);
    };
    // Only the differences are toggled. From lanes 1 and 5 to lanes 1 and 3, lane 3 is switched
    // on, lane 5 is switched off and lane 1 keeps its bands.
    for (int n : newLanes) {
        if (!oldLanes.contains(n))
            toggle(n, true);
    }
    for (int n : oldLanes) {
        if (!newLanes.contains(n))
            toggle(n, false);
    }
    // All toggles went into the one copy, so the whole edit reaches the analysis together, also
    // when it removed the last standard lane.
    updateAnalysis(&copy);
}

void StandardToolBoxWidget::on_fitComboBox_currentIndexChanged(int index)
{
    GraphicsLaneFrameItem* item = laneFrameItem();
    const LaneFrame* frame = standardLaneFrame();
    // No standard lane yet: the method is only noted in the shown frame, if there is one.
    if (!frame) {
        if (item)
            item->laneFrame().setRegressionMethod(index);
        return;
    }
    const int minimum = OstrelNative::mwRegressionMinimumPoints(index);
    const int points = int(frame->standardPoints().size());
    // Having exactly the minimum is enough: with a minimum of 3, two values warn and three do not.
    if (points < minimum) {
        Dialogs::warning(this, tr("Regression Error"),
                         tr("The selected regression method requires at least %1 standard values. The currently "
                            "selected standard lanes have only %2 standard values. Please select a different "
                            "regression method.")
                             .arg(minimum)
                             .arg(points),
                         QMessageBox::Ok);
    }
    // The method is applied all the same: the curve then shows its own error.
    updateAnalysis();
}

void StandardToolBoxWidget::onStandardsChanged()
{
    GraphicsLaneFrameItem* item = laneFrameItem();
    const Standard standard = item ? item->laneFrame().standard() : Standard();
    // Comes before the comparison because it prepares what the analysis looks up: if the name is
    // gone from the store, the frame's own standard becomes the custom one here and
    // lookupStandard() returns it. Without a frame the first known standard is shown.
    setStandard(standard);
    if (!item || !standard.isDefined())
        return;
    // The stored version was edited or removed: the document follows it (or
    // the custom standard when the name is gone).
    if (standard != StandardsManager::standard(QString::fromStdWString(standard.name())))
        updateAnalysis();
}

bool StandardToolBoxWidget::eventFilter(QObject* object, QEvent* event)
{
    // Tab commits the lane list and is swallowed, so the focus stays in the field. Other keys and
    // events go on to the base class.
    if (object == ui->lanesLineEdit && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Tab) {
        on_lanesLineEdit_editingFinished();
        return true;
    }
    return ToolBoxWidget::eventFilter(object, event);
}
