// Settings files as outside input. A machine-wide settings file may have been
// left by another user; the toolkit reads the whole file into memory and
// decodes a value's nested lists recursively, so the store bounds the size
// of a file it reads and takes out, before the toolkit sees them, the values
// nested deeper than the program ever writes (they read as absent).
#pragma once

#include <QByteArray>

// The largest settings file the store reads: far beyond what the program
// writes (a few hundred kilobytes at most), and read well within a second.
constexpr qint64 kMaxSettingsFileBytes = 4 * 1024 * 1024;

// The content with every line whose value is nested too deep, or whose counts
// promise more than the line holds, taken out. Lines are split and values
// unescaped as the toolkit splits and unescapes them.
QByteArray withoutUndecodableValues(const QByteArray& text);
