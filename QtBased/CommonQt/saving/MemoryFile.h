// Settings text read by the toolkit's own reader from a file in memory. The
// reader takes only file names, and a file in memory is reached by the name of
// its descriptor; the caller gives it a time stamp no file handed to the
// toolkit had before, since the toolkit keeps what it parsed of every file and
// trusts it again while a file of that name keeps its size and time stamp.
#pragma once

#include <QByteArray>

#include <functional>

#include <time.h>

class QSettings;

// Calls read with the toolkit's settings object on the bytes. False when no
// file in memory can be had or reached (no /proc: read is not called), or the
// toolkit could not read it.
bool readSettingsText(const QByteArray& bytes, const struct timespec& stamp,
                      const std::function<void(const QSettings& parsed)>& read);
