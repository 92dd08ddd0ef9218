// The bench's lane and band steps: lane detection, lane spacing, row and
// column sums, band detection, "Detect All" and the clicks and areas picked
// on the image.
#include "bench/LaneAndBandProto.h"
#include "ui_LaneAndBandProto.h"

void LaneAndBandProto::on_detectLanesButton_clicked()
{
}

void LaneAndBandProto::on_detectBandsButton_clicked()
{
}

void LaneAndBandProto::on_detectAllButton_clicked()
{
}

void LaneAndBandProto::onRubberbandDone(const QRect& area)
{
    Q_UNUSED(area);
}

void LaneAndBandProto::onClickedOnImage(const QPoint& position)
{
    Q_UNUSED(position);
}

void LaneAndBandProto::on_interpolationButton_clicked()
{
}

void LaneAndBandProto::onInterDialogClosed()
{
    mInterpolationDialog = nullptr;
    mInterpolatedLane.clear();
    mSelectedLane = -1;
    refreshDisplay();
}

void LaneAndBandProto::on_smoothLaneSpacingButton_clicked()
{
}

void LaneAndBandProto::on_gelSumsButton_clicked()
{
}
