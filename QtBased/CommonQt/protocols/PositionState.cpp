/*
 * Shows the live picture in the state's thread and afterwards takes the field the user zoomed to
 * into the protocol. The thread leaves the settings unchanged; runPostConditions updates them, and
 * only when the live view did not fail.
 */
#include "protocols/PositionState.h"

#include "protocols/HoodRunErrors.h"
#include "protocols/Imager.h"
#include "protocols/ProtocolRunHost.h"
#include "protocols/ProtocolSettings.h"
#include "protocols/TolvarImagerIF.h"

#include <QWidget>

#include <cmath>

namespace {

bool isHoodType(int type) { return type == 2 || type == 3; }

TolvarImagerIF* hoodOf(Imager* imager) { return dynamic_cast<TolvarImagerIF*>(imager); }

} // namespace

PositionState::PositionState(ProtocolRunHost* window, StateMachine* machine, Imager* imager)
    : ImagerOperationState(window, machine, imager)
{
    setName(tr("Position\nYour Gel"));
    setKind(KindPositioning);
    // The live picture is what moves; the chain's button stays still.
    setAnimateWhileRunning(false);
}

PositionState::~PositionState()
{
    stopAndWait();
}

float PositionState::imageArea(const ProtocolSettings& settings, const Imager* imager)
{
    if (settings.gelId() == 1)
        return settings.imageAreaWidth();
    // Without a hood imager there is no table of gel types to ask, so the protocol's own width
    // serves.
    const auto* hood = dynamic_cast<const TolvarImagerIF*>(imager);
    return hood ? hood->gelTypeFieldWidth(settings.gelId()) : settings.imageAreaWidth();
}

void PositionState::runPreConditions()
{
    commonPreConditions();
}

void PositionState::runStateThread()
{
    setRunning();
    clearFailure();
    // A disabled step still emits runDone, so the chain goes on without a thread or a live
    // picture.
    if (isDisabled())
        emit runDone();
    else
        start(QThread::HighPriority);
}

void PositionState::run()
{
    const ProtocolSettings& settings = protocolSettings();
    TolvarImagerIF* hood = hoodOf(imager());
    if (hood && isHoodType(settings.imagerType())) {
        // Uses recordFailure, so no progress record is sent from here; the text has to be fetched
        // from the imager explicitly.
        if (hood->runLiveView(imageArea(settings, imager()), settings.application(), *this))
            recordFailure(imager()->lastError());
    }
    emit runDone();
}

void PositionState::runPostConditions()
{
    if (hasFailed()) {
        setStop(true);
        setDisplayState(DisplayError);
    } else if (TolvarImagerIF* hood = hoodOf(imager())) {
        ProtocolSettings* settings = window()->protocolSettings();
        // A size of zero or less leaves the settings alone. With a protocol width of 9.0, a field
        // of 9.3 is taken over, while 9.05 is not.
        const float size = hood->currentFieldSize(settings->application());
        // A lens left within a millimetre of the protocol's field keeps its gel type.
        if (size > 0.0f && std::fabs(size - settings->imageAreaWidth()) > 0.1f) {
            settings->setImageAreaWidth(size);
            // Type 1 makes imageArea return the width just stored; under the old gel type it would
            // ask the hood for that type's field instead.
            settings->setGelId(1);
        }
    }
    setFinished();
    if (hasFailed()) {
        showHoodRunError(dynamic_cast<QWidget*>(window()), protocolSettings().imagerType(), errorMessage());
        emit postconditionsDone(false);
        return;
    }
    emit postconditionsDone(!isStopped());
}
