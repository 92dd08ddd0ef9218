// The settings writes of one command (an export, a report, a print, a dialog's
// OK) reach the disk together: while a transaction is open on a thread, the
// settings objects of that thread share their stores and write nothing; when
// the outermost transaction ends, each changed file is written once, as safely
// as a single object writes it. A command opens one at its start, so that what
// it stored is on disk by the time it returns.
//
// Transactions nest; only the outermost one writes. They belong to the thread
// that opened them and are locals, never kept.
#pragma once

class SettingsTransaction
{
public:
    SettingsTransaction();
    ~SettingsTransaction();

    SettingsTransaction(const SettingsTransaction&) = delete;
    SettingsTransaction& operator=(const SettingsTransaction&) = delete;
};
