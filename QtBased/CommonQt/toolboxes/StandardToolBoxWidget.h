// The "MW Analysis Tools" page of the Analysis Tool Box: the molecular-weight
// standard, the lanes that hold it (typed as a lane list or ticked under the
// lanes in the image) and the regression method of the standard curve. Every
// change to a frame that has standard lanes re-runs the molecular-weight
// analysis as one "Modify Standards" undo step and is copied into the
// document's protocol settings, so a later Auto-Analysis reuses it. Until a
// lane is marked as a standard lane the choices only live in the frame shown
// in the view and take effect with the first standard lane.
//
// A standard that came with a document from another computer, and that this
// computer does not know, is kept as the custom standard: it stands in for its
// name until the user copies it onto this computer or chooses another.
#pragma once

#include "toolboxes/ToolBoxWidget.h"

#include "model/Standard.h"

#include <QPointer>

#include <memory>

class LaneAndBandManager;

namespace OstrelNative {
class LaneFrame;
}

namespace Ui {
class StandardToolBoxWidget;
}

class StandardToolBoxWidget : public ToolBoxWidget
{
    Q_OBJECT

public:
    StandardToolBoxWidget(const QString& title, ApplicationWindow* applicationWindow, QWidget* parent = nullptr,
                          Qt::WindowFlags flags = Qt::WindowFlags());
    ~StandardToolBoxWidget() override;

    void activate() override;
    void deactivate() override;

    QString standardName() const { return mStandardName; }
    OstrelNative::Standard customStandard() const { return mCustomStandard; }
    Ui::StandardToolBoxWidget* form() const { return ui.get(); }

    // The standard to apply for a name: the stored one, else the custom
    // standard when that is defined.
    OstrelNative::Standard lookupStandard(const QString& name) const;
    void setStandard(const OstrelNative::Standard& standard);
    void refreshFromDocument(DocumentWindow* window);
    // The active window's frame when it has a standard lane; else null.
    OstrelNative::LaneFrame* standardLaneFrame() const;
    // Runs the analysis on the frame (the active window's frame for null) as
    // one undo step and records the choices in the protocol settings.
    void updateAnalysis(const OstrelNative::LaneFrame* frame = nullptr);
    void applyStandard(const QString& name);

    bool eventFilter(QObject* object, QEvent* event) override;

public slots:
    void onActiveDocumentChanged(DocumentWindow* current, DocumentWindow* previous) override;
    void on_changeButton_clicked();
    void on_fitComboBox_currentIndexChanged(int index);
    void on_lanesLineEdit_editingFinished();
    void onLaneFrameModified(int frameId);
    void onStandardsChanged();

private:
    // Follows the window's lane-and-band manager (none for null).
    void attach(DocumentWindow* window);
    void detach();

    std::unique_ptr<Ui::StandardToolBoxWidget> ui;
    QString mStandardName;
    OstrelNative::Standard mCustomStandard;
    QPointer<LaneAndBandManager> mManager;
};
