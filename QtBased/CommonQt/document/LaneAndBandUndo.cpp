/*
 * Undo command for the changes to lane frames and quantity settings. A command holds either a
 * snapshot of a frame or a single setting value, depending on its constructor. Both redo and undo
 * run through apply, which inserts or removes the frame for creation and deletion and otherwise
 * swaps the held state with the manager's. After a swap the command holds the state it has just
 * replaced, so the same step works in both directions.
 */
#include "document/LaneAndBandUndo.h"

#include "document/LaneAndBandEditor.h"
#include "document/LaneAndBandManager.h"
#include "document/ScanDataItem.h"

#include <QCoreApplication>

namespace {

// commandText indexes this table by the command kind, so its order must follow the kind numbers.
// The macro only marks the texts for translation; the lookup happens in commandText under the same
// context, "QObject".
const char* const kTexts[] = {
    QT_TRANSLATE_NOOP("QObject", "Automatic Create Lanes"),
    QT_TRANSLATE_NOOP("QObject", "Manual Create Lanes"),
    QT_TRANSLATE_NOOP("QObject", "Resize All Lanes"),
    QT_TRANSLATE_NOOP("QObject", "Move All Lanes"),
    QT_TRANSLATE_NOOP("QObject", "Adjust All Lanes"),
    QT_TRANSLATE_NOOP("QObject", "Delete All Lanes"),
    QT_TRANSLATE_NOOP("QObject", "Add Lane"),
    QT_TRANSLATE_NOOP("QObject", "Adjust Lane"),
    QT_TRANSLATE_NOOP("QObject", "Change Lane Width"),
    QT_TRANSLATE_NOOP("QObject", "Move Lane"),
    QT_TRANSLATE_NOOP("QObject", "Delete Lane"),
    QT_TRANSLATE_NOOP("QObject", "Changed Lane Background Subtraction"),
    QT_TRANSLATE_NOOP("QObject", "Adjust Band"),
    QT_TRANSLATE_NOOP("QObject", "Add Band"),
    QT_TRANSLATE_NOOP("QObject", "Delete Band"),
    QT_TRANSLATE_NOOP("QObject", "Detected Bands"),
    QT_TRANSLATE_NOOP("QObject", "Set/Modified Lane Label"),
    QT_TRANSLATE_NOOP("QObject", "Set/Modified Band Label"),
    QT_TRANSLATE_NOOP("QObject", "Set Reference Band"),
    QT_TRANSLATE_NOOP("QObject", "Set Quantity Standard Band"),
    QT_TRANSLATE_NOOP("QObject", "Modify Standards"),
    QT_TRANSLATE_NOOP("QObject", "Set Quantity Regression Method"),
    QT_TRANSLATE_NOOP("QObject", "Set Quantity Regression Through Origin"),
    QT_TRANSLATE_NOOP("QObject", "Set Quantity Units"),
};
constexpr int kKindCount = static_cast<int>(sizeof(kTexts) / sizeof(kTexts[0]));

bool isSettingKind(int kind)
{
    // A range test, which relies on the setting kinds having consecutive numbers.
    return kind >= LaneAndBandUndo::SetQuantityRegressionMethod && kind <= LaneAndBandUndo::SetQuantityUnits;
}

} // namespace

QString LaneAndBandUndo::commandText(int kind)
{
    if (kind < 0 || kind >= kKindCount)
        return QString();
    return QCoreApplication::translate("QObject", kTexts[kind]);
}

// The flag that a kind leaves in the frame as a record of how its lanes or bands came about. Kinds
// that give 0, such as label changes, leave the flags alone.
uint16_t LaneAndBandUndo::historyBits(int kind)
{
    using Frame = OstrelNative::LaneFrame;
    switch (kind) {
    case AutomaticCreateLanes:
        return Frame::LanesDetected;
    case ManualCreateLanes:
        return Frame::LanesCreatedManually;
    case ResizeAllLanes:
    case MoveAllLanes:
    case AdjustAllLanes:
    case DeleteAllLanes:
    case AddLane:
    case AdjustLane:
    case ChangeLaneWidth:
    case MoveLane:
    case DeleteLane:
        return Frame::LanesAdjusted;
    case AdjustBand:
    case AddBand:
    case DeleteBand:
        return Frame::BandsAdjusted;
    default:
        return 0;
    }
}

// For a change, the frame given must already hold the new state while the manager still holds the
// old one, because the first redo swaps the two.
LaneAndBandUndo::LaneAndBandUndo(OstrelNative::LaneFrame& frame, ELaneAndBandCommand kind, QUndoCommand* parent)
    : UndoCommand(parent), mKind(kind)
{
    if (kind >= 0 && kind <= ModifyStandards)
        setText(commandText(kind));
    const uint16_t bits = historyBits(kind);
    // Set on the caller's frame before the copy is taken, so both carry the flag.
    if (bits)
        frame.setFlag(bits, true);
    mSnapshot = std::make_unique<OstrelNative::LaneFrame>(frame);
}

// The value is the new setting; the first redo exchanges it for the old one. No snapshot is made,
// so apply does nothing for a kind that is not a setting.
LaneAndBandUndo::LaneAndBandUndo(int32_t value, ELaneAndBandCommand kind, QUndoCommand* parent)
    : UndoCommand(parent), mSavedValue(value), mKind(kind)
{
    if (isSettingKind(kind))
        setText(commandText(kind));
}

LaneAndBandUndo::~LaneAndBandUndo() = default;

void LaneAndBandUndo::redo()
{
    apply(true);
}

void LaneAndBandUndo::undo()
{
    apply(false);
}

void LaneAndBandUndo::apply(bool isRedo)
{
    if (mKind < 0 || mKind >= kKindCount || !document())
        return;
    // Must come before the snapshot test, since setting commands have no snapshot.
    if (isSettingKind(mKind)) {
        swapQuantitySettings();
        return;
    }
    if (!mSnapshot)
        return;
    LaneAndBandEditor* controller = document()->laneAndBandEditor();
    switch (mKind) {
    case AutomaticCreateLanes:
    case ManualCreateLanes:
        if (isRedo)
            controller->insertLaneFrame(*mSnapshot);
        else
            controller->removeLaneFrame(*mSnapshot);
        break;
    // The mirror image of creation: the snapshot is what undo puts back.
    case DeleteAllLanes:
        if (isRedo)
            controller->removeLaneFrame(*mSnapshot);
        else
            controller->insertLaneFrame(*mSnapshot);
        break;
    default:
        // The direction does not matter here. With A stored and B held, redo stores B and holds A,
        // and undo turns that round again.
        swapLaneFrame();
        break;
    }
}

void LaneAndBandUndo::swapLaneFrame()
{
    const OstrelNative::LaneFrame* current = document()->laneAndBandManager()->findLaneFrame(mSnapshot->id());
    // The stack runs commands in history order, so the frame is there; were it
    // not, replacing would store nothing and the snapshot must stay as it is.
    if (!current)
        return;
    // Copied before the replacement, which destroys the frame that current points to. The snapshot
    // is exchanged only afterwards, because the controller works on a reference to it.
    auto previous = std::make_unique<OstrelNative::LaneFrame>(*current);
    document()->laneAndBandEditor()->replaceLaneFrame(*mSnapshot, mKind);
    mSnapshot = std::move(previous);
}

void LaneAndBandUndo::swapQuantitySettings()
{
    LaneAndBandManager* manager = document()->laneAndBandManager();
    // setQuantitySettings takes all three values, so the two this command does not change are
    // passed back as they are. With method 0 in force and 2 held, the manager gets 2 and the
    // command keeps 0.
    int32_t method = manager->quantityMethod();
    bool throughOrigin = manager->quantityThroughOrigin();
    int32_t units = manager->quantityUnits();
    switch (mKind) {
    case SetQuantityRegressionMethod:
        std::swap(mSavedValue, method);
        break;
    case SetQuantityThroughOrigin: {
        // The switch is held as 0 or 1 in an integer, so it is exchanged by hand; the new value is
        // taken out before the old one overwrites it.
        const bool next = mSavedValue != 0;
        mSavedValue = throughOrigin ? 1 : 0;
        throughOrigin = next;
        break;
    }
    case SetQuantityUnits:
        std::swap(mSavedValue, units);
        break;
    default:
        return;
    }
    // Recalculates and announces every frame, unless the swapped value equals the one in force.
    manager->setQuantitySettings(method, throughOrigin, units);
}
