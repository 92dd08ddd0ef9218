/*
 * Ties a transaction's end to scope exit, so early returns and exceptions close it too.
 */
#include "settings/SettingsTransaction.h"

#include "settings/Settings.h"

SettingsTransaction::SettingsTransaction()
{
    Settings::beginTransaction();
}

SettingsTransaction::~SettingsTransaction()
{
    Settings::endTransaction();
}
