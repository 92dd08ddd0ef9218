/*
 * Keeps each format's bytes in a map of its own and answers queries from it; setData hides the
 * base class's non-virtual setter, so it must be called through this type.
 */
#include "output/ExportMimeData.h"

ExportMimeData::ExportMimeData() = default;

ExportMimeData::~ExportMimeData() = default;

void ExportMimeData::setData(const QString& format, const QByteArray& data)
{
    mData.insert(format, data);
}

bool ExportMimeData::hasFormat(const QString& format) const
{
    return mData.contains(format);
}

QStringList ExportMimeData::formats() const
{
    return mData.keys();
}

QVariant ExportMimeData::retrieveData(const QString& format, QVariant::Type type) const
{
    const auto found = mData.constFind(format);
    if (found != mData.constEnd())
        return QVariant(found.value());
    return QMimeData::retrieveData(format, type);
}
