// Writes a change the user made in a dialog and, where a settings file would
// not take it, tells him so in one box: what was not saved, that it holds
// until the program ends, and why. The store's own report of the failure is
// left out, so one failure gives one box.
#pragma once

#include "settings/Settings.h"

#include <QString>

class QWidget;

// what: the change in the user's words, as the subject of the message
// ("The preferences", "The default imager"). True when everything was stored.
bool commitUserChange(Settings& settings, QWidget* parent, const QString& what);

// The message for changes that could not be stored (empty when none).
QString unsavedChangeMessage(const QString& what, const std::vector<Settings::WriteFailure>& failures);
