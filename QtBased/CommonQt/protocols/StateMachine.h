// Drives one protocol run: builds the chain of run states for the protocol and
// the reserved imager, then for each state asks for its preconditions, starts
// its work and asks for its postconditions, moving on or ending the run. Lives
// in the user-interface thread; one machine per run.
#pragma once

#include <QList>
#include <QMetaType>
#include <QObject>

class Imager;
class ProtocolRunHost;
class StateMachineState;
struct StateProgressUpdate;

enum EStateMachineThreadState {
    MachineStopped = 0,
    MachineIdle = 1,
    MachineStopRequested = 2,
    MachineRunning = 3,
};

Q_DECLARE_METATYPE(EStateMachineThreadState)

class StateMachine : public QObject
{
    Q_OBJECT

public:
    StateMachine();
    ~StateMachine() override;

    // Makes the states of a run in run order and makes the first one current.
    void buildStates(ProtocolRunHost* window, Imager* imager, bool positionGel);
    // Makes one state of the kind and appends it; nothing for an imager type
    // that needs an imager when none is given.
    void createState(int kind, ProtocolRunHost* window, Imager* imager);
    // Appends a state made elsewhere (it becomes the machine's child).
    void appendState(StateMachineState* state);
    int currentStateKind() const;
    StateMachineState* currentState() const;
    QList<StateMachineState*> states() const { return mStates; }
    EStateMachineThreadState threadState() const { return mThreadState; }

public slots:
    void playMachine();
    void stopMachine();
    void skipStateAndContiune();
    void preconditionsDone(bool ok);
    void runDone();
    void postconditionsDone(bool ok);

signals:
    void runStatePreconditions();
    void runState();
    void runStatePostconditions();
    void threadStateChanged(EStateMachineThreadState state);
    void updateProgress(StateProgressUpdate* update);

private:
    void connectState();
    void disconnectState();
    void nextState();
    void runCurrentState();
    void endRun();
    void setThreadState(EStateMachineThreadState state);

    QList<StateMachineState*> mStates;
    int mCurrent = 0;
    EStateMachineThreadState mThreadState = MachineIdle;
};
