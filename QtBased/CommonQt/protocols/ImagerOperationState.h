// The common part of the run states whose work is an imager operation (gel
// activation, imaging): the imager the window reserved, the failure of the
// operation with its text, the failure report from the thread and the
// postconditions that show the imager's error and clear its fault.
#pragma once

#include "protocols/StateMachineState.h"

class Imager;

class ImagerOperationState : public StateMachineState
{
    Q_OBJECT

public:
    ImagerOperationState(ProtocolRunHost* window, StateMachine* machine, Imager* imager);

    Imager* imager() const { return mImager; }
    bool hasFailed() const { return mFailed; }
    QString errorMessage() const { return mErrorMessage; }

public slots:
    void runPreConditions() override;
    void runPostConditions() override;

protected:
    // In the state's thread, after the imager operation reported failure; the
    // text is the imager's last error unless one is given.
    void reportFailure(const QString& text = QString());
    // The same without the record that stops the step's clock.
    void recordFailure(const QString& text);
    void clearFailure();

private:
    Imager* mImager;
    // Written by the thread before runDone, read by the postconditions after it.
    bool mFailed = false;
    QString mErrorMessage;
};
