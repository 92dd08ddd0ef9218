/*
 * Builds the choice between all lanes and one lane and fills the list once, in the constructor;
 * later changes to the frame are not followed. The radio buttons enable or disable the list, and
 * the caller reads the result through isAllLanes and selectedLaneId.
 */
#include "toolboxes/LaneSelectorWidget.h"

#include "document/LaneAndBandManager.h"
#include "document/ScanDataItem.h"
#include "model/Lane.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

LaneSelectorWidget::LaneSelectorWidget(ScanDataItem* document, int32_t frameId, QWidget* parent,
                                       Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
    auto* box = new QGroupBox(tr("Apply To"), this);
    auto* boxLayout = new QVBoxLayout(box);
    mAllLanes = new QRadioButton(tr("All Lanes"), box);
    boxLayout->addWidget(mAllLanes);
    auto* row = new QHBoxLayout;
    mSingleLane = new QRadioButton(tr("Lane:"), box);
    mLanes = new QComboBox(box);
    row->addWidget(mSingleLane);
    row->addWidget(mLanes);
    row->addItem(new QSpacerItem(5, 5, QSizePolicy::Expanding, QSizePolicy::Minimum));
    boxLayout->addLayout(row);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(box);

    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    group->addButton(mAllLanes);
    group->addButton(mSingleLane);
    mAllLanes->setChecked(true);
    mLanes->setEnabled(false);
    connect(mAllLanes, &QRadioButton::clicked, this, &LaneSelectorWidget::onAllLanes);
    connect(mSingleLane, &QRadioButton::clicked, this, &LaneSelectorWidget::onSingleLane);

    LaneAndBandManager* manager = document ? document->laneAndBandManager() : nullptr;
    const OstrelNative::LaneFrame* frame = manager ? manager->findLaneFrame(frameId) : nullptr;
    // With no document or an unknown frame the list stays empty and selectedLaneId gives -1.
    if (!frame)
        return;
    int32_t selectedFrame = -1;
    int32_t selectedLane = -1;
    manager->selectedLane(selectedFrame, selectedLane);
    // A lane selected in another frame is ignored, and the first entry stays current.
    const int32_t preselect = selectedFrame == frameId ? selectedLane : -1;
    int position = 1;
    // Shows the position but stores the id: lanes with ids 4 and 9 appear as 1 and 2, and choosing
    // 2 yields 9.
    for (const auto& lane : frame->lanes())
        mLanes->addItem(QString::number(position++), lane->id());
    const int match = preselect == -1 ? -1 : mLanes->findData(preselect);
    if (match >= 0)
        mLanes->setCurrentIndex(match);
}

bool LaneSelectorWidget::isAllLanes() const
{
    return mAllLanes->isChecked();
}

int LaneSelectorWidget::selectedLaneId() const
{
    // Does not look at the radio buttons, so it returns an id under All Lanes too; ask isAllLanes
    // first.
    return mLanes->currentIndex() < 0 ? -1 : mLanes->currentData().toInt();
}

void LaneSelectorWidget::onAllLanes()
{
    mLanes->setEnabled(false);
}

void LaneSelectorWidget::onSingleLane()
{
    mLanes->setEnabled(true);
}
