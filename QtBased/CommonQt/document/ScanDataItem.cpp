#include "document/ScanDataItem.h"

#include "document/ScanChannelData.h"
#include "document/ScanImage.h"

#include "system/OsServices.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>

ScanDataItem::ScanDataItem(const QString& name) : QObject(nullptr), mName(name)
{
    qRegisterMetaType<ChannelNumber>("ChannelNumber");
    mScanId = newScanId();
    mUser = QString::fromStdWString(OstrelNative::currentUserName());
}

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

void ScanDataItem::imageDataModified(ChannelNumber channel, bool flag)
{
    emit imageDataChanged(this, channel, flag);
}

void ScanDataItem::setDisplaySettings(const DisplaySettings& settings)
{
    mDisplaySettings = settings;
}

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
    return QLocale::system().toString(QDateTime::fromSecsSinceEpoch(t), QLocale::ShortFormat);
}

int64_t ScanDataItem::newScanId()
{
    const QDateTime now = QDateTime::currentDateTime();
    const int64_t t = static_cast<uint32_t>(now.toSecsSinceEpoch());
    const int64_t ms = now.time().msec();
    const int64_t r = static_cast<int64_t>(QRandomGenerator::global()->bounded(0x8000u));
    return ((t * 1000 + ms) << 15) | (r & 0x7FFF);
}
