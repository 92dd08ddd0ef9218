// Tells the imager manager that the computer is about to sleep or has woken
// up. While the manager holds the delay, the system waits (up to its own
// limit) before it sleeps, so that runs can stop and the instruments can be
// let go first; the manager gives the delay back once it has done so.
#pragma once

#include <QObject>

class PowerMonitor : public QObject
{
    Q_OBJECT

public:
    ~PowerMonitor() override;

    // Starts listening; a monitor that cannot listen stays silent.
    virtual void start() = 0;
    // Each hold is ended by one release; a second hold while held does nothing.
    virtual void holdDelay() = 0;
    virtual void releaseDelay() = 0;
    virtual bool isDelayHeld() const = 0;

signals:
    void suspending();
    void resumed();
};
