// Machine-wide settings as their files on disk hold them now, not as a
// settings store holds them: after a failed write a store may still hold (and
// write with its next change) the value that was not stored, and a command
// that must show what the machine uses asks here.
#pragma once

#include <QString>
#include <QVariant>

// The value of the program's machine-wide files; none when they hold none.
QVariant storedSystemValue(const QString& group, const QString& key);

// The default imager the machine-wide file holds (0 when it holds none).
int storedDefaultImager();
