// A systemd-logind inhibitor lock over the system bus: logind keeps its
// promise (a refused or a delayed sleep) while the lock's file descriptor
// stays open. Without logind no lock is taken.
#pragma once

#include <QString>

// The lock's descriptor, owned by the caller; -1 when none could be taken.
int takeLogindInhibitor(const QString& what, const QString& why, const QString& mode);
