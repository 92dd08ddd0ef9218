// The panel on the left of the protocol window: one button per step of the
// protocol, each with a tick that switches the step on or off, the summary
// button and, below them, the buttons that run the protocol (or, while an
// imager's default protocol is edited in its own modal window, Save and
// Cancel).
#pragma once

#include "protocols/ui/ProtocolWindow.h"

#include <QWidget>

class ImagePushButton;
class QButtonGroup;
class QPushButton;
class StepSelectorButton;

class StepSelectorWidget : public QWidget
{
    Q_OBJECT

public:
    StepSelectorWidget(ProtocolWindow* window, QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~StepSelectorWidget() override;

    // While on, the large picture run button replaces the text run button.
    // Nothing changes in modal default editing, which has no run buttons.
    void setDefaultProtocolMode(bool on);

    // The button of a step; null for a step the imager does not have.
    StepSelectorButton* stepButton(int step) const;
    QPushButton* runButton() const { return mRunButton; }
    ImagePushButton* imageRunButton() const { return mImageRunButton; }
    // Null where the imager has no gel positioning.
    QPushButton* positionButton() const { return mPositionButton; }

public slots:
    void selectStep(ProtocolWindow::EProtocolStep step);
    void onStepStateChanged(ProtocolWindow::EProtocolStep step, bool enabled);
    void buttonClicked(int id);
    void enableStateChanged(int id, bool enabled);

signals:
    void stepSelected(ProtocolWindow::EProtocolStep step);
    void stepEnabled(ProtocolWindow::EProtocolStep step, bool enabled);
    void runClicked();
    void posClicked();
    void saveClicked();
    void cancelClicked();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ProtocolWindow* mWindow = nullptr;
    QButtonGroup* mGroup = nullptr;
    QPushButton* mRunButton = nullptr;
    ImagePushButton* mImageRunButton = nullptr;
    QPushButton* mPositionButton = nullptr;
};
