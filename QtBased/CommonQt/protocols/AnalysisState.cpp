/*
 * Keeps the first error of a run and reports it at the end. runStateThread() clears the old error
 * before the thread starts, setError() records a new one and ignores those after it, and
 * runPostConditions() turns it into postconditionsDone(false).
 */
#include "protocols/AnalysisState.h"

#include "protocols/ProtocolRunHost.h"
#include "settings/ProductName.h"
#include "widgets/Dialogs.h"

#include <QCoreApplication>
#include <QWidget>

AnalysisState::AnalysisState(ProtocolRunHost* window, StateMachine* machine) : StateMachineState(window, machine) {}

void AnalysisState::runPreConditions()
{
    commonPreConditions();
}

void AnalysisState::runStateThread()
{
    setRunning();
    mError = false;
    mErrorMessage.clear();
    if (isDisabled())
        emit runDone();
    else
        start();
}

void AnalysisState::runPostConditions()
{
    setFinished();
    if (mError) {
        // A stopped run shows neither the box nor the error display, yet still ends with false.
        if (!isStopped()) {
            setDisplayState(DisplayError);
            Dialogs::warning(dynamic_cast<QWidget*>(window()), productName(), mErrorMessage, QMessageBox::Ok);
        }
        emit postconditionsDone(false);
        return;
    }
    emit postconditionsDone(true);
}

void AnalysisState::setError(const QString& message)
{
    if (!mError)
        mErrorMessage = message;
    mError = true;
}

void AnalysisState::runOnGuiThread(const std::function<void()>& work)
{
    QObject* gui = QCoreApplication::instance();
    // A blocking queued call to the thread it is made from would deadlock, so there the work runs
    // directly.
    if (!gui || QThread::currentThread() == gui->thread())
        work();
    else
        QMetaObject::invokeMethod(gui, work, Qt::BlockingQueuedConnection);
}
