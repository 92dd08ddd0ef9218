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
// The file at the name changed while a save of it was written (someone else
// saved it meanwhile), so it was not replaced.
QString changedWhileSaved(const QString& name);
// Replacing the file would change what the people named may do with it; where
// the file system keeps no access-control lists, that is why no list keeps it.
QString accessChangeRefusal(const QString& name, const QStringList& whom, bool listsKept);
// A writer ended short and neither a full disk nor the file-size limit shows why.
QString notWrittenWhole();
// The system's words for errno. Where they mean that the medium or the share
// the file is on went away ("Transport endpoint is not connected" of a FUSE
// mount whose program ended, "No such device"), a line that says so in plain
// words comes first and the system's words follow on a line of their own.
QString causeOf(int error);
// The medium or share that holds the file is no longer there.
QString mediumGone();
// The medium or share that held the file is no longer where it was mounted:
// what is there now is another file system (the empty mount point of a share
// that was unmounted).
QString mediumThatHeldGone(const QString& file);
// The file is in place under its name, but the system did not confirm that
// the folder's change reached the medium.
QString placedButNotSettled(const QString& cause);

// The message, followed on a line of its own by the cause when there is one.
QString withCause(const QString& message, const QString& cause);
