// The common part of the run states that work on the result document
// (detection, molecular weight, report): an error flag with its message and
// the postconditions that show it. The document's controllers push undo
// commands and may show boxes, so the work runs on the user-interface thread:
// the state's thread hands it over with a blocking call and gets the error
// back as text.
#pragma once

#include "protocols/StateMachineState.h"

#include <functional>

class AnalysisState : public StateMachineState
{
    Q_OBJECT

public:
    AnalysisState(ProtocolRunHost* window, StateMachine* machine);

    bool hasError() const { return mError; }
    QString errorMessage() const { return mErrorMessage; }

public slots:
    void runPreConditions() override;
    void runStateThread() override;
    void runPostConditions() override;

protected:
    void setError(const QString& message);
    // Runs the work on the user-interface thread and waits for it.
    void runOnGuiThread(const std::function<void()>& work);

private:
    bool mError = false;
    QString mErrorMessage;
};
