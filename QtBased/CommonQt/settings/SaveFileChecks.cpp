#include "settings/SaveFileChecks.h"

#include <QSaveFile>

bool writeToSaveFile(QSaveFile& file, const QByteArray& bytes)
{
    return file.write(bytes) == bytes.size();
}

bool commitSaveFile(QSaveFile& file)
{
    // A failed write of a stream or image writer on the device leaves only
    // the device's error behind; a failure of the buffered tail shows only in
    // the flush.
    if (!file.isOpen() || file.error() != QFileDevice::NoError || !file.flush())
        return false;
    return file.commit();
}
