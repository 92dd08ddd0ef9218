// The column counts of the lane-and-band table (9 columns) and the volume
// table (14 columns), and the reading of a stored list of column numbers, which
// the preferences and the report settings share.
#pragma once

#include <QVariant>
#include <QVariantList>

constexpr int kLaneBandColumnCount = 9;
constexpr int kVolumeColumnCount = 14;

// A stored list of column numbers as a list, whatever form the file gave it: a
// list, a list of texts, or a single value.
QVariantList toColumnList(const QVariant& value);
