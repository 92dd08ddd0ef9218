// One button of the run status chain: a rounded box with the name of a run
// state, coloured by how far the state got (grey not run, yellow running or
// current, green finished, red failed). A running state's button grows and
// shrinks continuously unless it waits for the user; a switched-off step stays
// grey whatever its state reports.
#pragma once

#include "protocols/StateMachineState.h"

#include <QGraphicsRectItem>
#include <QObject>

class QTimeLine;

class RunStatusButtonItem : public QObject, public QGraphicsRectItem
{
    Q_OBJECT

public:
    RunStatusButtonItem(const QRect& baseRect, const QString& name, bool switchedOff, bool pulse,
                        QGraphicsItem* parent = nullptr);
    ~RunStatusButtonItem() override;

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    QString name() const { return mName; }
    bool isSwitchedOff() const { return mSwitchedOff; }
    EStateState runState() const { return mRunState; }
    EStateDisplayState displayState() const { return mDisplayState; }
    bool isPulsing() const;
    // The top and bottom colours of the fill as it is painted now.
    QPair<QColor, QColor> fillColors() const;
    QColor outlineColor() const;

public slots:
    void setFrame(int frame);
    void timeLineFinished();
    void runStateChanged(EStateState runState, EStateDisplayState displayState, bool waiting);

private:
    QRect mBaseRect;
    QString mName;
    bool mSwitchedOff = false;
    bool mPulse = true;
    EStateDisplayState mDisplayState = DisplayNormal;
    EStateState mRunState = StateNotRun;
    QTimeLine* mTimeLine = nullptr;
};
