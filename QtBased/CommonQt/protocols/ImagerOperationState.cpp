/*
 * Carries an operation's failure from the state's thread to the postconditions. The run of a
 * derived state calls reportFailure or recordFailure before it emits runDone; runPostConditions
 * then stops the run, shows the text and resets the imager. Nothing here drops an old failure by
 * itself, so a derived state calls clearFailure before it starts again.
 */
#include "protocols/ImagerOperationState.h"

#include "protocols/Imager.h"
#include "protocols/ImagerManagerIF.h"
#include "protocols/ProtocolRunHost.h"
#include "protocols/StateProgressUpdate.h"
#include "widgets/Dialogs.h"

#include <QWidget>

ImagerOperationState::ImagerOperationState(ProtocolRunHost* window, StateMachine* machine, Imager* imager)
    : StateMachineState(window, machine), mImager(imager)
{
}

void ImagerOperationState::runPreConditions()
{
    commonPreConditions();
}

void ImagerOperationState::runPostConditions()
{
    if (mFailed) {
        setStop(true);
        setDisplayState(DisplayError);
    }
    setFinished();
    if (mFailed) {
        const QString title = ImagerManagerIF::imagerTypeName(mImager ? mImager->imagerType() : 0) + tr(" Error");
        Dialogs::critical(dynamic_cast<QWidget*>(window()), title, mErrorMessage, QMessageBox::Ok);
        if (mImager)
            mImager->resetDevice();
        emit postconditionsDone(false);
        return;
    }
    emit postconditionsDone(!isStopped());
}

void ImagerOperationState::reportFailure(const QString& text)
{
    mFailed = true;
    // A given text wins over the imager's last error; with neither a text nor an imager the
    // message stays empty.
    mErrorMessage = !text.isEmpty() ? text : mImager ? mImager->lastError() : QString();
    auto* update = new StateProgressUpdate;
    update->stopClock = true;
    emitUpdateProgress(update);
}

void ImagerOperationState::recordFailure(const QString& text)
{
    mFailed = true;
    mErrorMessage = text;
}

void ImagerOperationState::clearFailure()
{
    mFailed = false;
    mErrorMessage.clear();
}
