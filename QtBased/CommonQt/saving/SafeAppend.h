// Adding to the end of a file, reached as a save reaches it.
//
// A log or an export that collects text in one file opens it for appending,
// and so writes into whatever file the name leads to. The name is therefore
// resolved by the save layer's own rule (resolveSaveName): a link that a save
// would refuse is refused here too, in the same words, and the file is opened
// in the folder the name really leads to, through that folder's descriptor,
// without following any link that appeared at the name since. A new file gets
// the mode a save gives a new name: what the umask, or the folder's default
// access-control list, leaves of read and write for everyone.
#pragma once

#include "saving/Descriptor.h"

#include <QIODevice>
#include <QString>

class QFile;

// Opens name for appending. The descriptor, or an invalid one with cause set
// to the refusal or the system's words.
UniqueFd openForAppend(const QString& name, QString* cause = nullptr);

// The same for a file device: file is opened in mode (which holds
// QIODevice::Append, and may hold QIODevice::Text) on the descriptor, which it
// then owns. False, with file closed and cause set, when name cannot be
// appended to.
bool openForAppend(QFile& file, const QString& name, QIODevice::OpenMode mode, QString* cause = nullptr);
