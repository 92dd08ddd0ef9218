/*
 * Keeps a set of checkable buttons, the info text and the tool mode of the window's lane frame
 * item in step. A click reaches editingButtonClicked, which looks the button up in the tool table
 * and sets mode, text and icon. The derived tab must call setEditingTools first, as the other
 * methods use the labels and the group without null checks. attach and detach move the signal
 * connections from one document's manager to the next.
 */
#include "toolboxes/LaneFrameEditingTab.h"

#include "document/LaneAndBandManager.h"
#include "document/ScanDataItem.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QLabel>

LaneFrameEditingTab::~LaneFrameEditingTab() = default;

void LaneFrameEditingTab::setEditingTools(const char* translationContext, std::vector<EditingTool> tools,
                                          QLabel* infoLabel, QLabel* iconLabel,
                                          std::initializer_list<QAbstractButton*> buttons)
{
    // Only the pointer is kept, as are those inside the tools, so the strings must outlive the
    // tab; literals do.
    mContext = translationContext;
    mTools = std::move(tools);
    mInfoLabel = infoLabel;
    mIconLabel = iconLabel;
    mEditGroup = new QButtonGroup(this);
    // An exclusive group would refuse to uncheck its checked button, and a second click could not
    // switch a tool off. uncheckOtherButtons keeps the choice single instead.
    mEditGroup->setExclusive(false);
    for (QAbstractButton* button : buttons)
        mEditGroup->addButton(button);
    clearInfo();
}

const LaneFrameEditingTab::EditingTool* LaneFrameEditingTab::toolOf(const QAbstractButton* button) const
{
    if (!button)
        return nullptr;
    for (const EditingTool& tool : mTools) {
        if (button->objectName() == QLatin1String(tool.button))
            return &tool;
    }
    return nullptr;
}

// ---------------------------------------------------------------- attachment

void LaneFrameEditingTab::attach(DocumentWindow* window)
{
    ScanDataItem* document = documentOf(window);
    LaneAndBandManager* manager = document ? document->laneAndBandManager() : nullptr;
    // Attaching again to the same manager does nothing, so its signals are not connected twice.
    if (manager == mManager)
        return;
    detach();
    mManager = manager;
    if (manager)
        connectManager(manager);
}

void LaneFrameEditingTab::detach()
{
    // Drops every connection from the manager to this tab, including those made in the derived
    // connectManager.
    if (mManager)
        disconnect(mManager, nullptr, this, nullptr);
    mManager = nullptr;
}

void LaneFrameEditingTab::activate()
{
    DocumentWindow* window = activeDocumentWindow();
    if (!window)
        return;
    attach(window);
    refreshControls(window);
}

void LaneFrameEditingTab::deactivate()
{
    // The tool is released while the window is still the active one, because releaseTool sets mode
    // 0 without naming a window.
    releaseTool();
    detach();
}

void LaneFrameEditingTab::onActiveDocumentChanged(DocumentWindow* current, DocumentWindow* previous)
{
    if (previous) {
        detach();
        setLaneFrameToolMode(0, previous);
    }
    if (current)
        attach(current);
    else
        detach();
    // A tool chosen on the old document is not carried over.
    if (QAbstractButton* checked = checkedButton())
        checked->setChecked(false);
    if (current)
        setLaneFrameToolMode(0, current);
    clearInfo();
    if (current)
        refreshControls(current);
}

// ---------------------------------------------------------------- buttons and info

void LaneFrameEditingTab::clearInfo()
{
    mInfoLabel->clear();
    mIconLabel->hide();
}

QString LaneFrameEditingTab::infoText() const
{
    return mInfoLabel->text();
}

bool LaneFrameEditingTab::isInfoIconShown() const
{
    return !mIconLabel->isHidden();
}

int LaneFrameEditingTab::toolModeOf(QAbstractButton* button) const
{
    const EditingTool* tool = toolOf(button);
    return tool ? tool->mode : -1;
}

QString LaneFrameEditingTab::infoTextOf(QAbstractButton* button) const
{
    const EditingTool* tool = toolOf(button);
    return tool ? QCoreApplication::translate(mContext, tool->info) : QString();
}

QAbstractButton* LaneFrameEditingTab::checkedButton() const
{
    for (QAbstractButton* button : mEditGroup->buttons()) {
        if (button->isChecked())
            return button;
    }
    return nullptr;
}

void LaneFrameEditingTab::uncheckOtherButtons(QAbstractButton* button)
{
    for (QAbstractButton* other : mEditGroup->buttons()) {
        if (other != button)
            other->setChecked(false);
    }
    clearInfo();
}

void LaneFrameEditingTab::releaseTool()
{
    // Null matches no button, so all of them are unchecked.
    uncheckOtherButtons(nullptr);
    setLaneFrameToolMode(0);
}

void LaneFrameEditingTab::editingButtonClicked(QAbstractButton* button)
{
    uncheckOtherButtons(button);
    // The button has toggled before this runs, so unchecked means the active tool was clicked
    // again: back to mode 0, with the info already cleared.
    if (!button->isChecked()) {
        setLaneFrameToolMode(0);
        return;
    }
    setLaneFrameToolMode(toolModeOf(button));
    mInfoLabel->setText(infoTextOf(button));
    mIconLabel->show();
    showEditedItems(activeDocumentWindow());
}
