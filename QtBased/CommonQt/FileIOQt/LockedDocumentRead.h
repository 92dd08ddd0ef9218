// The open of a document's file (a scan, a protocol) under the file's shared
// lock, so that a colleague's save that writes into it is never read half
// done: see FileReadLock.
#pragma once

#include <QString>

#include <functional>

// Runs read while the file at path is held under its shared lock. read
// answers false where its own look at the file met a save all the same (the
// name led to another file by the time it opened it): it runs again under the
// lock of the file there. A save that held the file past the reader's wait, or
// met each time, is told in words ("Another program is saving ..."), and
// nothing is opened. What read throws goes on to the caller.
void readDocumentUnderLock(const QString& path, const std::function<bool()>& read);
