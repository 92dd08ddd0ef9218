// Replacing a file whole through a QSaveFile, with every failure seen.
//
// Qt 5's QSaveFile::commit() pushes out the bytes still in the file's write
// buffer without looking at the result: on a full disk (or past a file-size
// limit) a small file, written wholly into the buffer, becomes an empty or
// short file in place of the old one and the commit reports success. Every
// writer of a QSaveFile therefore writes through writeToSaveFile() (or checks
// its own writes) and finishes with commitSaveFile(), never commit() alone.
#pragma once

#include <QByteArray>
#include <QString>

class QSaveFile;

// Writes all of bytes. False when any of them did not reach the file; the
// file's error() and errorString() then say why.
bool writeToSaveFile(QSaveFile& file, const QByteArray& bytes);

// Puts the new file in place of the old one, only when everything written
// since it was opened (through any stream or writer on the device) reached the
// disk. On false the old file is untouched, the file's error() and
// errorString() hold the cause, and the new file is not committed: it is
// removed when the QSaveFile is destroyed, so do not commit it afterwards.
bool commitSaveFile(QSaveFile& file);

// Why the last write or commit of the file failed, for the user. A write that
// ends short leaves the toolkit with no error of its own ("Unknown error");
// the cause is then found out from the disk and the process's file size limit.
QString saveFileFailure(const QSaveFile& file);

// Why a file written into folder by a writer that keeps no error of its own
// (a printer's PDF engine) ended short: a full disk, the process's file-size
// limit, or, where neither shows, that it was not written whole.
QString shortWriteCause(const QString& folder);
