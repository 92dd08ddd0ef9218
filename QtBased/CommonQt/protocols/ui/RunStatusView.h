// The strip across the top of the run status panel: the run as a chain of one
// button per run state joined by arrows. Each button follows its state's
// signals, which may come from the state's own thread.
#pragma once

#include <QGraphicsView>

class RunStatusButtonItem;
class StateMachine;

class RunStatusView : public QGraphicsView
{
    Q_OBJECT

public:
    // Geometry of the chain, in pixels.
    static constexpr int kButtonWidth = 60;
    static constexpr int kButtonHeight = 30;
    static constexpr int kArrowWidth = 20;
    static constexpr int kArrowHeight = 20;
    static constexpr int kButtonPitch = kButtonWidth + 2 * kArrowWidth;

    explicit RunStatusView(QWidget* parent = nullptr);
    ~RunStatusView() override;

    // Replaces the chain by one button per state of the machine.
    void showStates(StateMachine* machine);
    void addStateItem(RunStatusButtonItem* item, bool last, bool nextSwitchedOff);
    void clear();
    // Repaints the chain at once, without waiting for the event loop.
    void refresh();

    int buttonCount() const { return mCount; }

private:
    QGraphicsScene* mScene = nullptr;
    int mCount = 0;
};
