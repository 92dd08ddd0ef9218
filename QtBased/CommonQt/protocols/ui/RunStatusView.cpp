/*
 * Lays the states of a machine out as a row of buttons and arrows in a graphics scene. showStates
 * starts from an empty scene, adds the items from left to right and connects each button to its
 * state; from then on the signals alone drive the buttons. mCount gives the place of the next
 * button, so it is reset with the scene.
 */
#include "protocols/ui/RunStatusView.h"

#include "protocols/StateMachine.h"
#include "protocols/StateMachineState.h"
#include "protocols/ui/RunStatusButtonItem.h"
#include "protocols/ui/RunStatusConnectorItem.h"

#include <QApplication>
#include <QGraphicsScene>
#include <QPen>

RunStatusView::RunStatusView(QWidget* parent) : QGraphicsView(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumWidth(500);
    setMaximumHeight(50);
    setContentsMargins(1, 1, 1, 1);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    clear();
}

RunStatusView::~RunStatusView()
{
    delete mScene;
}

void RunStatusView::clear()
{
    QGraphicsScene* old = mScene;
    mScene = new QGraphicsScene(this);
    if (qApp->styleSheet().isEmpty())
        mScene->setBackgroundBrush(QApplication::palette().window());
    // The view gets the new scene before the old one is deleted.
    setScene(mScene);
    // The scene deletes its items with it.
    delete old;
    mCount = 0;
}

void RunStatusView::addStateItem(RunStatusButtonItem* item, bool last, bool nextSwitchedOff)
{
    // The third button (mCount 2) starts at 210 and ends at 270; its arrow covers 279 to 299 and
    // the next button starts at 310. The gaps leave room for the 5 pixels a pulsing button grows.
    const int left = kButtonPitch * mCount + 10;
    mScene->addItem(item);
    item->setPos(left, 0);
    if (!last) {
        auto* arrow = new RunStatusConnectorItem(kArrowWidth, kArrowHeight);
        mScene->addItem(arrow);
        arrow->setPos(left + 69, 4);
        const bool grey = item->isSwitchedOff() || nextSwitchedOff;
        arrow->setPen(QPen(grey ? QColor(192, 192, 192) : QColor(Qt::black)));
    }
    ++mCount;
}

void RunStatusView::showStates(StateMachine* machine)
{
    clear();
    if (!machine)
        return;
    // A signal from another thread is queued, and Qt can only queue argument types it knows by
    // name.
    qRegisterMetaType<EStateState>("EStateState");
    qRegisterMetaType<EStateDisplayState>("EStateDisplayState");
    const QList<StateMachineState*> states = machine->states();
    for (int i = 0; i < states.size(); ++i) {
        StateMachineState* state = states.at(i);
        // A QRect built from two corner points includes both, so this is 60 by 30.
        auto* item = new RunStatusButtonItem(QRect(QPoint(0, 0), QPoint(59, 29)), state->name(),
                                             state->isDisabled(), state->animateWhileRunning());
        const bool last = i == states.size() - 1;
        addStateItem(item, last, last ? false : states.at(i + 1)->isDisabled());
        connect(state, &StateMachineState::runStateChanged, item, &RunStatusButtonItem::runStateChanged);
    }
    const QRectF bounds = mScene->itemsBoundingRect();
    // A fixed scene rectangle keeps the chain from shifting when a button grows.
    mScene->setSceneRect(bounds.x() - 10, bounds.y(), bounds.width() + 20, bounds.height());
}

void RunStatusView::refresh()
{
    for (QGraphicsItem* item : mScene->items())
        item->update();
    // Other waiting events are handled here too, so slots may run before this returns.
    QApplication::processEvents();
}
