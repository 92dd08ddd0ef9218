// What the save layer tells the user, each text in one place.
#pragma once

#include <QString>
#include <QStringList>

// A link the shared-folder rule does not let a save follow.
QString linkRefusal(const QString& link);
// Another user's link that leads where that user could not have saved.
QString outOfReachLinkRefusal(const QString& link);
// A name that leads round a loop, or through more links than the system follows.
QString loopRefusal(const QString& name);
// Another user's entry in a sticky folder stops the rename.
QString anotherUsersEntryRefusal(const QString& name);
// Replacing the file would change what the people named may do with it; where
// the file system keeps no access-control lists, that is why no list keeps it.
QString accessChangeRefusal(const QString& name, const QStringList& whom, bool listsKept);
// A writer ended short and neither a full disk nor the file-size limit shows why.
QString notWrittenWhole();
// The system's words for errno.
QString causeOf(int error);

// The message, followed on a line of its own by the cause when there is one.
QString withCause(const QString& message, const QString& cause);
