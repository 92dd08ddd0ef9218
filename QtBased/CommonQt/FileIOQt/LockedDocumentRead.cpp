/*
 * Retries a caller's read up to three times, taking the file's lock afresh for each try.
 */
#include "LockedDocumentRead.h"

#include "saving/FileReadLock.h"
#include "saving/SaveTexts.h"
#include "system/Exception.h"

#include <QDir>

void readDocumentUnderLock(const QString& path, const std::function<bool()>& read)
{
    for (int tries = 0; tries < 3; ++tries) {
        // Its journal was asked about at the open.
        const FileReadLock lock(path, FileReadLock::Journal::Asked);
        if (lock.busy())
            break;
        if (read())
            return;
    }
    // Reached at once from a busy lock, or after read answered false three times.
    throw OstrelNative::Exception(busyFileText(path, QDir::toNativeSeparators(path)));
}
