// One link of a protocol run: a thread object that checks what it needs,
// does its work in its own thread and reports how it ended. The machine that
// owns it walks the states one after another in the user-interface thread;
// only run() executes in the state's thread. The imager operations a state
// calls read its stop and skip-and-continue flags between polls.
#pragma once

#include "protocols/ImagerRunState.h"

#include <QMetaType>
#include <QString>
#include <QThread>

#include <atomic>

class ProtocolRunHost;
class StateMachine;

enum EStateState {
    StateNotRun = 0,
    StateRunning = 1,
    StateDone = 2,
};

enum EStateDisplayState {
    DisplayNormal = 0,
    DisplayError = 1,
    DisplayCurrent = 2,
};

Q_DECLARE_METATYPE(EStateState)
Q_DECLARE_METATYPE(EStateDisplayState)

class StateMachineState : public QThread, public ImagerRunState
{
    Q_OBJECT

public:
    enum EStateKind {
        KindActivation = 0,
        KindPositioning = 1,
        KindImaging = 2,
        KindDetection = 3,
        KindMolecularWeight = 4,
        KindReport = 5,
    };

    StateMachineState(ProtocolRunHost* window, StateMachine* machine);
    // Waits for a thread still running (a stop lets its work end first). Every
    // state that runs work of its own waits in its own destructor as well:
    // by the time this one runs, the state's own part is gone.
    ~StateMachineState() override;

    ProtocolRunHost* window() const { return mWindow; }
    QString name() const { return mName; }
    int kind() const { return mKind; }
    bool isStopped() const { return mStop.load(); }
    void setStop(bool on) { mStop.store(on); }
    bool isSkipAndContinue() const { return mSkipAndContinue.load(); }
    void setSkipAndContinue(bool on) { mSkipAndContinue.store(on); }
    bool isDisabled() const { return mDisabled; }
    void setDisabled(bool on) { mDisabled = on; }
    EStateState runState() const { return mRunState; }
    EStateDisplayState displayState() const { return mDisplayState; }
    bool animateWhileRunning() const { return mAnimateWhileRunning; }

    virtual void enterState();
    virtual void leaveState();
    virtual bool resetRunState();
    virtual void setRunning();
    virtual void setFinished();
    virtual bool isFinished() const;
    void setDisplayState(EStateDisplayState state);
    // The work waits for the user: the run status button stops blinking.
    void notifyWaiting() override;

    // What the imager code sees of this state.
    bool stopRequested() const override { return isStopped(); }
    bool skipRequested() const override { return isSkipAndContinue(); }
    const ProtocolSettings& protocolSettings() const override;
    void emitUpdateProgress(StateProgressUpdate* update) override;

public slots:
    virtual void runPreConditions() = 0;
    virtual void runStateThread() = 0;
    virtual void runPostConditions() = 0;

signals:
    void runStateChanged(EStateState runState, EStateDisplayState displayState, bool waiting);
    void preconditionsDone(bool ok);
    void runDone();
    void postconditionsDone(bool ok);
    void updateProgress(StateProgressUpdate* update);

protected:
    // Asks the work to stop and waits for the thread to end; work blocked on a
    // call into the user-interface thread is served meanwhile, so the wait
    // cannot dead-lock on it. Called by each destructor, before the members
    // the work may still be using go.
    void stopAndWait();
    void setName(const QString& name) { mName = name; }
    void setKind(int kind) { mKind = kind; }
    void setAnimateWhileRunning(bool on) { mAnimateWhileRunning = on; }
    // Reset, then preconditions met: what every built-in state checks.
    void commonPreConditions();

private:
    ProtocolRunHost* mWindow;
    QString mName;
    int mKind = -1;
    std::atomic<bool> mStop{false};
    std::atomic<bool> mSkipAndContinue{false};
    bool mDisabled = false;
    std::atomic<EStateState> mRunState{StateNotRun};
    std::atomic<EStateDisplayState> mDisplayState{DisplayNormal};
    bool mAnimateWhileRunning = true;
};
