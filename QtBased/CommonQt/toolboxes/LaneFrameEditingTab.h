// What the Lanes and Bands tabs share: a set of checkable editing buttons, at
// most one checked, each putting the window's lane frame item into one tool
// mode with an info text under the buttons; the tab follows the active
// document's lane-and-band manager while it is active and lets go of the
// window (mode 0, no button checked) when the document changes or the tab is
// deactivated.
#pragma once

#include "toolboxes/ToolBoxWidget.h"

#include <QPointer>

#include <initializer_list>
#include <vector>

class LaneAndBandManager;
class QAbstractButton;
class QButtonGroup;
class QLabel;

class LaneFrameEditingTab : public ToolBoxWidget
{
    Q_OBJECT

public:
    // One editing button: its object name, the lane frame item's mode and the
    // info text (translated in the context given to setEditingTools).
    struct EditingTool
    {
        const char* button;
        int mode;
        const char* info;
    };

    using ToolBoxWidget::ToolBoxWidget;
    ~LaneFrameEditingTab() override;

    void activate() override;
    void deactivate() override;

    // The mode and info text of an editing button; -1 and empty for any other button.
    int toolModeOf(QAbstractButton* button) const;
    QString infoTextOf(QAbstractButton* button) const;
    QString infoText() const;
    bool isInfoIconShown() const;
    // The checked editing button, or null.
    QAbstractButton* checkedButton() const;

    void clearInfo();
    void uncheckOtherButtons(QAbstractButton* button);

public slots:
    void onActiveDocumentChanged(DocumentWindow* current, DocumentWindow* previous) override;

protected:
    // Called once by the tab's constructor after its form is set up.
    void setEditingTools(const char* translationContext, std::vector<EditingTool> tools, QLabel* infoLabel,
                         QLabel* iconLabel, std::initializer_list<QAbstractButton*> buttons);
    QButtonGroup* editGroup() const { return mEditGroup; }

    // What a click on an editing button does, whichever it is.
    void editingButtonClicked(QAbstractButton* button);
    // Unchecks the checked editing button, sets mode 0 and clears the info.
    void releaseTool();

    // The tab's own connections to the manager of the document it attaches to.
    virtual void connectManager(LaneAndBandManager* manager) = 0;
    // Enables the tab's controls for the window's document.
    virtual void refreshControls(DocumentWindow* window) = 0;
    // Makes sure what the chosen tool edits is shown.
    virtual void showEditedItems(DocumentWindow* window) = 0;

private:
    const EditingTool* toolOf(const QAbstractButton* button) const;
    void attach(DocumentWindow* window);
    void detach();

    const char* mContext = "";
    std::vector<EditingTool> mTools;
    QLabel* mInfoLabel = nullptr;
    QLabel* mIconLabel = nullptr;
    QButtonGroup* mEditGroup = nullptr;
    // The manager whose signals reach this tab; null once its document is gone.
    QPointer<LaneAndBandManager> mManager;
};
