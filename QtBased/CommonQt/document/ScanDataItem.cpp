/*
 * Holds the channels of a scan together with the managers that analyse them, and reports changes
 * through signals. Setters store the new state first and emit afterwards, so receivers that read
 * the document see the new values. A change of pixels runs through the lane and volume managers
 * before the views are told. The summaries read the first lane frame and the managers' results at
 * the time of the call and build text from them; nothing is cached, and an empty string means
 * there is nothing to report.
 */
#include "document/ScanDataItem.h"

#include "document/AnnotationManager.h"
#include "document/LaneAndBandManager.h"
#include "document/ScanChannelData.h"
#include "document/ScanImage.h"
#include "document/StandardLanesString.h"
#include "document/UndoStack.h"
#include "document/VolumeManager.h"
#include "protocols/ProtocolSettings.h"

#include "curves/QuantityStandardRegression.h"
#include "model/LaneFrame.h"
#include "model/Standard.h"

#include "system/OsServices.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>

#include <exception>

// The managers exist before createControllers runs, so the controllers can find them through the
// document. The protocol record is made last and is still null during that call.
ScanDataItem::ScanDataItem(const QString& name) : QObject(nullptr), mName(name)
{
    // ChannelNumber is only an alias of int32_t, but queued connections look up argument types by
    // the name written in the signal, so that name has to be registered.
    qRegisterMetaType<ChannelNumber>("ChannelNumber");
    mScanId = newScanId();
    mUser = QString::fromStdWString(OstrelNative::currentUserName());
    mUndoStack = new UndoStack(this);
    mAnnotationManager = new AnnotationManager(this, this);
    mLaneAndBandManager = new LaneAndBandManager(this, this);
    mVolumeManager = new VolumeManager(this, this);
    createControllers();
    mProtocolSettings = std::make_unique<ProtocolSettings>();
}

// Images are deleted here because a channel does not own its image; the pointer is cleared so that
// no channel is left with a dangling one. The child objects, such as the managers, are deleted
// later by the QObject base, when the members of this class are already gone, so their destructors
// must not reach back into the channels.
ScanDataItem::~ScanDataItem()
{
    for (auto& channel : mChannels) {
        delete channel->image;
        channel->image = nullptr;
    }
    mChannels.clear();
}

QString ScanDataItem::fileDirectory() const
{
    if (mFilePath.isEmpty())
        return QString();
    // "C:/data/gel.scn" gives "C:/data", and a bare "gel.scn" gives ".".
    return QFileInfo(mFilePath).path();
}

QString ScanDataItem::fileExtension()
{
    return QStringLiteral("scn");
}

void ScanDataItem::clearModified()
{
    for (auto& channel : mChannels) {
        if (channel->image)
            channel->image->clearModified();
    }
    mIsNew = false;
}

ScanImage* ScanDataItem::channelImage(ChannelNumber channel) const
{
    // The test for negative values must come before the cast, which would turn -1 into a huge
    // index.
    if (channel < 0 || channel >= channelCount())
        return nullptr;
    return mChannels[static_cast<std::size_t>(channel)]->image;
}

ScanChannelData* ScanDataItem::channelData(ChannelNumber channel) const
{
    if (channel < 0 || channel >= channelCount())
        return nullptr;
    return mChannels[static_cast<std::size_t>(channel)].get();
}

// No signal is sent for a new channel. The index returned stays valid because channels are only
// appended until the document is destroyed.
ChannelNumber ScanDataItem::addChannel(ScanImage* image)
{
    mChannels.push_back(std::make_unique<ScanChannelData>(image));
    return channelCount() - 1;
}

void ScanDataItem::appendChannelData(ScanChannelData* channel)
{
    if (channel)
        mChannels.emplace_back(channel);
}

void ScanDataItem::setImageTransform(const OstrelNative::ImageTransformParameters& transform, ChannelNumber channel)
{
    ScanChannelData* data = channelData(channel);
    // For an index outside the channels nothing is stored and no signal goes out.
    if (!data)
        return;
    data->transform = transform;
    emit imageTransformChanged(this, channel);
}

void ScanDataItem::setImageColormap(const QString& colormapName, ChannelNumber channel)
{
    ScanChannelData* data = channelData(channel);
    if (!data)
        return;
    data->setColormap(colormapName);
    emit imageColormapChanged(this, channel);
}

// Both recalculations run whichever channel changed; the channel number is only passed on in the
// signal.
void ScanDataItem::imageDataModified(ChannelNumber channel, bool flag)
{
    // The views must follow the new pixels even when the analysis cannot be
    // measured on them; the first failure is passed on afterwards.
    std::exception_ptr failure;
    try {
        mLaneAndBandManager->recalculateAll(false);
    } catch (...) {
        failure = std::current_exception();
    }
    // A separate try block lets the volumes be recalculated even when the lanes have failed.
    try {
        mVolumeManager->recalculate(-1, true);
    } catch (...) {
        // If both steps fail, only the lane failure is passed on.
        if (!failure)
            failure = std::current_exception();
    }
    emit imageDataChanged(this, channel, flag);
    if (failure)
        std::rethrow_exception(failure);
}

void ScanDataItem::setDisplaySettings(const DisplaySettings& settings)
{
    mDisplaySettings = settings;
    emit displaySettingsChanged();
}

void ScanDataItem::setProtocolSettings(const ProtocolSettings* settings)
{
    // The record is assigned into the existing object rather than replaced, so pointers handed out
    // by protocolSettings() stay valid.
    if (settings)
        *mProtocolSettings = *settings;
}

bool ScanDataItem::hasAnnotations() const
{
    return mAnnotationManager->count() > 0;
}

bool ScanDataItem::hasLaneFrames() const
{
    return mLaneAndBandManager->laneFrameCount() > 0;
}

bool ScanDataItem::hasVolumes() const
{
    return mVolumeManager->volumeCount() > 0;
}

void ScanDataItem::pushUndoCommand(UndoCommand* command)
{
    mUndoStack->push(command);
}

// The document keeps no reference to the scene; whoever needs it must be connected before this
// call.
void ScanDataItem::attachScene(QGraphicsScene* scene)
{
    emit sceneAttached(scene);
}

// Zero stands for "no date". Dates of 0, 500 and 300 give 300: the 0 is replaced by 500, then 300
// is smaller. Without an image in channel 0 the result is 0, even if later channels have dates.
uint32_t ScanDataItem::earliestAcquisitionTime() const
{
    const ScanImage* first = channelImage(0);
    if (!first)
        return 0;
    uint32_t earliest = first->creationDate();
    for (const auto& channel : mChannels) {
        if (!channel->image)
            continue;
        const uint32_t date = channel->image->creationDate();
        // A channel without a date never decides the minimum, not even
        // channel 0.
        if (date != 0 && (earliest == 0 || date < earliest))
            earliest = date;
    }
    return earliest;
}

QString ScanDataItem::acquisitionDateText() const
{
    const uint32_t t = earliestAcquisitionTime();
    if (t == 0)
        return tr("unknown");
    // The seconds count from the UTC epoch, and QDateTime shows them in local time.
    return QLocale::system().toString(QDateTime::fromSecsSinceEpoch(t), QLocale::ShortFormat);
}

// Seconds and milliseconds come from the same reading of the clock, so they cannot straddle a
// second. With t = 1, ms = 5 and r = 3 the id is (1005 << 15) | 3 = 32931843. Even the largest
// 32-bit t needs only 57 bits after the shift, so the id stays positive. Ids made in the same
// millisecond differ only by their random part, so they are not guaranteed to be unique.
int64_t ScanDataItem::newScanId()
{
    const QDateTime now = QDateTime::currentDateTime();
    const int64_t t = static_cast<uint32_t>(now.toSecsSinceEpoch());
    const int64_t ms = now.time().msec();
    const int64_t r = static_cast<int64_t>(QRandomGenerator::global()->bounded(0x8000u));
    return ((t * 1000 + ms) << 15) | (r & 0x7FFF);
}

// Summaries ------------------------------------------------------------------

QString ScanDataItem::laneDetectionSummary() const
{
    // Only the first lane frame is described here and in the other lane summaries.
    const OstrelNative::LaneFrame* frame = mLaneAndBandManager->laneFrame(0);
    if (!frame)
        return QString();
    QString text = tr("Lane detection:\n");
    // Manual adjustments are mentioned only for detected lanes, since lanes created by hand are
    // described as manual anyway.
    if (frame->testFlag(OstrelNative::LaneFrame::LanesDetected)) {
        text += tr("Automatically detected lanes");
        if (frame->testFlag(OstrelNative::LaneFrame::LanesAdjusted))
            text += tr(" with manual adjustments");
    } else {
        text += tr("Manually created lanes");
    }
    if (frame->hasBands()) {
        text += QStringLiteral("\n\n") + bandDetectionSummary(-1);
        if (frame->testFlag(OstrelNative::LaneFrame::BandsAdjusted))
            text += tr("\nManually adjusted bands");
    }
    const QString background = laneBackgroundSummary(-1);
    if (!background.isEmpty())
        text += QStringLiteral("\n\n") + background;
    return text;
}

// With a lane id the text describes that lane alone and has no heading; with -1 it has a heading
// and one statement for all lanes, which holds only if they agree.
QString ScanDataItem::bandDetectionSummary(int32_t laneId) const
{
    const OstrelNative::LaneFrame* frame = mLaneAndBandManager->laneFrame(0);
    if (!frame || !frame->hasBands())
        return QString();

    QString text;
    int32_t mode = -1;
    float sensitivity = 0.0f;
    bool standardLane = false;
    if (laneId != -1) {
        const OstrelNative::Lane* lane = frame->lane(laneId);
        // The report asks only for lanes of the frame.
        if (!lane)
            return QString();
        mode = lane->bandDetectionMode();
        sensitivity = lane->bandSensitivity();
        standardLane = lane->isStandardLane();
    } else {
        text = tr("Band detection:\n");
        const auto& lanes = frame->lanes();
        if (!lanes.empty()) {
            mode = lanes.front()->bandDetectionMode();
            // The sensitivity matters only in mode 2, so lanes in modes 0 or 1 count as equal
            // whatever sensitivity they hold.
            if (mode == 2)
                sensitivity = lanes.front()->bandSensitivity();
        }
        for (const auto& lane : lanes) {
            // Two lanes in mode 2 with sensitivities 0.5 and 0.7 end here, as do lanes in modes 0
            // and 1. The comparison of the floats is exact.
            if (lane->bandDetectionMode() != mode || (mode == 2 && lane->bandSensitivity() != sensitivity))
                return text + tr("Bands detected with different sensitivity per lane");
        }
    }

    switch (mode) {
    case 0:
        text += tr("Automatically detected bands with sensitivity: Low");
        break;
    case 1:
        text += tr("Automatically detected bands with sensitivity: High");
        break;
    case 2:
        text += tr("Automatically detected bands with custom sensitivity: ") +
                tr("%1").arg(static_cast<double>(sensitivity));
        break;
    case -1:
        // A standard lane is named as such only when it was asked for by id; in the text for all
        // lanes, mode -1 reads as manually created bands.
        text += laneId != -1 && standardLane ? tr("Standard Lane") : tr("Manually created bands");
        break;
    // An unknown mode adds nothing, which leaves the heading alone or, for a single lane, an empty
    // text.
    default:
        break;
    }
    return text;
}

QString ScanDataItem::laneBackgroundSummary(int32_t laneId) const
{
    const OstrelNative::LaneFrame* frame = mLaneAndBandManager->laneFrame(0);
    if (!frame)
        return QString();

    QString text;
    // Here -1 means no subtraction and also covers a frame without lanes; -2 is used only inside
    // this method, for lanes that differ.
    int32_t disk = -1;
    if (laneId != -1) {
        const OstrelNative::Lane* lane = frame->lane(laneId);
        if (!lane)
            return QString();
        disk = lane->backgroundSubtraction();
    } else {
        text = tr("Lane Background Subtraction:\n");
        const auto& lanes = frame->lanes();
        if (!lanes.empty()) {
            disk = lanes.front()->backgroundSubtraction();
            for (const auto& lane : lanes) {
                // Disk sizes 70, 70 and 50 set -2 at the third lane, and the loop can stop because
                // one difference settles the wording.
                if (lane->backgroundSubtraction() != disk) {
                    disk = -2;
                    break;
                }
            }
        }
    }
    if (disk == -2)
        text += tr("Background subtracted with different disk sizes");
    else if (disk == -1)
        text += tr("No lane background subtraction");
    else
        text += tr("Lane background subtracted with disk size: %1").arg(disk);
    return text;
}

QString ScanDataItem::mwAnalysisSummary() const
{
    const OstrelNative::LaneFrame* frame = mLaneAndBandManager->laneFrame(0);
    if (!frame || !frame->hasBands())
        return QString();
    const QString lanes = StandardLanesString(QString()).displayText(*frame);
    // The standard and the regression method are reported only if the frame has standard lanes to
    // show.
    if (lanes.isEmpty())
        return QString();
    return tr("Standard: %1\n").arg(QString::fromStdWString(frame->standard().name())) +
           tr("Standard lanes: %1\n").arg(lanes) +
           tr("Regression method: %1").arg(QString::fromStdWString(OstrelNative::mwRegressionName(frame->regressionMethod())));
}

// The reference band and the quantity standards are independent parts, so either can appear alone.
// Regression method and equation depend on the standards and are left out without them.
QString ScanDataItem::quantityAnalysisSummary() const
{
    const OstrelNative::LaneFrame* frame = mLaneAndBandManager->laneFrame(0);
    if (!frame || !frame->hasBands())
        return QString();
    QString text;
    const QString reference = mLaneAndBandManager->referenceBandText();
    if (!reference.isEmpty())
        text += tr("Reference Band: %1\n").arg(reference);
    const QString standards = mLaneAndBandManager->quantityStandardBandsText();
    if (!standards.isEmpty()) {
        text += tr("Quantity Standard Bands:\n%1\n").arg(standards);
        text += tr("Quantity regression method: %1\n")
                    .arg(QString::fromStdWString(OstrelNative::quantityRegressionName(
                        mLaneAndBandManager->quantityMethod(), mLaneAndBandManager->quantityThroughOrigin())));
        text += tr("Regression equation: %1").arg(mLaneAndBandManager->quantityEquationText());
        const QString rSquared = mLaneAndBandManager->quantityRSquaredText();
        if (!rSquared.isEmpty())
            text += tr("\nR-squared value: R^2 = %1").arg(rSquared);
    }
    return text;
}

QString ScanDataItem::volumeAnalysisSummary() const
{
    if (mVolumeManager->volumeCount() == 0)
        return QString();
    // Any method other than 0 is reported as local.
    const QString method = mVolumeManager->backgroundMethod() != 0 ? tr("Local") : tr("Global");
    const RegressionSettings quantity = mVolumeManager->quantitySettings();
    QString text = tr("Background subtraction method: %1\n").arg(method) +
                   tr("Quantity regression method: %1")
                       .arg(QString::fromStdWString(
                           OstrelNative::quantityRegressionName(quantity.method, quantity.forceThroughOrigin)));
    // The method is reported as soon as there are volumes, but the equation only once the manager
    // has one, and R-squared only together with an equation.
    if (!mVolumeManager->equationText().isEmpty()) {
        text += tr("\nRegression equation: %1").arg(mVolumeManager->equationText());
        if (!mVolumeManager->rSquaredText().isEmpty())
            text += tr("\nR-squared value: R^2 = %1").arg(mVolumeManager->rSquaredText());
    }
    const QString reference = mVolumeManager->referenceVolumeLabel();
    if (!reference.isEmpty())
        text += tr("\nReference Volume: %1").arg(reference);
    return text;
}
