/*
 * Waits for the camera temperature in the preconditions, then acquires in its own thread and
 * reports the outcome in the postconditions. The thread only notes a failure; the message appears
 * later, from runPostConditions.
 */
#include "protocols/ImagingKQState.h"

#include "protocols/HoodRunErrors.h"
#include "protocols/Imager.h"
#include "protocols/ImagingRun.h"
#include "protocols/PositionState.h"
#include "protocols/ProtocolRunHost.h"
#include "protocols/ProtocolSettings.h"
#include "protocols/TolvarImagerIF.h"
#include "system/Exception.h"
#include "widgets/Dialogs.h"

#include <QWidget>

ImagingKQState::ImagingKQState(ProtocolRunHost* window, StateMachine* machine, Imager* imager)
    : ImagerOperationState(window, machine, imager)
{
    setName(tr("Imaging"));
    setKind(KindImaging);
}

ImagingKQState::~ImagingKQState()
{
    // The thread executes this class's run, so it has to end before this part of the object is
    // destroyed.
    stopAndWait();
}

void ImagingKQState::runPreConditions()
{
    resetRunState();
    auto* hood = dynamic_cast<TolvarImagerIF*>(imager());
    QString failure;
    try {
        if (hood)
            hood->waitForCameraTemperature(dynamic_cast<QWidget*>(window()));
    } catch (const OstrelNative::Exception& e) {
        failure = e.message();
    } catch (...) {
        failure = tr("Unknown Error");
    }
    // A null string stands for success, so the catch-all needs a text of its own. A failure here
    // ends the state before any imaging starts.
    if (!failure.isNull()) {
        Dialogs::critical(dynamic_cast<QWidget*>(window()), tr("Error"), failure, QMessageBox::Ok);
        setStop(true);
        emit preconditionsDone(false);
        return;
    }
    emit preconditionsDone(true);
}

void ImagingKQState::runStateThread()
{
    clearFailure();
    start(QThread::HighPriority);
}

void ImagingKQState::run()
{
    setRunning();
    const ProtocolSettings& settings = protocolSettings();
    auto* hood = dynamic_cast<TolvarImagerIF*>(imager());
    const float area = PositionState::imageArea(settings, imager());
    // After positioning, the lens stays where the user put it.
    const bool moveLens = !settings.positionGel();
    bool failed = true;
    // An imager without the hood interface passes through the preconditions unhindered and is
    // turned into a failure here.
    if (!hood) {
        failed = true;
    } else if (settings.exposureMode() == kSignalAccumulationMode) {
        failed = hood->acquireSeries(settings.firstImageTime(), settings.lastImageTime(), settings.samImageCount(),
                                     area, settings.application(), *this, moveLens);
    } else {
        // Every mode other than accumulation comes here, and only mode 0 searches for the
        // exposure. The time is scaled by 1000 and cut to an int, so 0.5 becomes 500.
        failed = hood->acquireWithExposureSearch(settings.exposureMode() == 0, settings.autoExposureMode(), area,
                                                 settings.application(), *this, moveLens,
                                                 static_cast<int>(settings.exposureTime() * 1000.0));
    }
    if (failed)
        reportFailure();
    emit runDone();
}

void ImagingKQState::runPostConditions()
{
    if (hasFailed()) {
        setStop(true);
        setDisplayState(DisplayError);
    }
    setFinished();
    if (hasFailed()) {
        showHoodRunError(dynamic_cast<QWidget*>(window()), protocolSettings().imagerType(), errorMessage());
        emit postconditionsDone(false);
        return;
    }
    emit postconditionsDone(!isStopped());
}
