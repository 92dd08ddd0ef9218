// What the protocol pages ask of the compact tray imager, which lives in the
// instrument layer above: its built-in application groups, the user's own
// applications, its calibrated trays, and a new application picked from them.
// The imager's settings accessor implements it.
#pragma once

#include "protocols/ImagerSettingsAccessor.h"

#include <QList>
#include <QStringList>

class Application;

class PendrelSettingsAccessorIF : public ImagerSettingsAccessor
{
public:
    using ImagerSettingsAccessor::ImagerSettingsAccessor;
    ~PendrelSettingsAccessorIF() override;

    // The built-in group names in group order.
    virtual QStringList applicationGroupNames() const = 0;
    // The names of a built-in group's applications for the tray (4 any tray).
    virtual QStringList applicationNames(int groupIndex, int trayFilter) const = 0;
    virtual QStringList customAppNames(int trayFilter) const = 0;
    virtual QList<int> calibratedTrays() const = 0;
    // A new application owned by the caller: group -1 a custom one; null
    // when it cannot be read.
    virtual Application* application(int groupIndex, int index, int trayFilter) const = 0;
};
