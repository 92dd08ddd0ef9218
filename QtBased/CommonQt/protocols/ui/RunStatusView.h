#pragma once

#include <QGraphicsView>

class StateMachine;

class RunStatusView : public QGraphicsView
{
    Q_OBJECT

public:
    explicit RunStatusView(QWidget* parent = nullptr);

    void showStates(StateMachine* machine);
    void clear();
    void refresh();
};
