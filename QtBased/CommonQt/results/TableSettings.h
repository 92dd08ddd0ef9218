// The switches of the analysis tables as the tables read them: stored values
// when there are any, the program's defaults otherwise (a store that start-up
// has not completed yet must not turn the tables round).
#pragma once

#include <QString>

namespace TableSettings {

bool laneBandOrientation();
void setLaneBandOrientation(bool leftToRight);
bool volumeOrientation();
void setVolumeOrientation(bool rowPerVolume);
bool exportShowSelected();
bool exportLaneHeaders();
bool exportColumnHeaders();
QString exportDelimiter();

} // namespace TableSettings
