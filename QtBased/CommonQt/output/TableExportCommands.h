// Hands the Analysis Table its exporters: the lane-and-band and volume table
// exports of this layer behind the table's own interface.
#pragma once

// Called once at start-up, before the Analysis Table is built.
void installTableExportCommands();
