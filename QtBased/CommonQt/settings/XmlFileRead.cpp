/*
 * Reads an XML file into a DOM document under a shared lock and sorts the result into four
 * outcomes. The checks run in order: lock busy, contents not known, open failed, XML not parsed,
 * and the first that applies decides. The lock object lives until the function returns, so parsing
 * also happens while it is held.
 */
#include "settings/XmlFileRead.h"

#include "saving/FileReadLock.h"
#include "saving/SaveTexts.h"

#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include <QFile>

#include <cerrno>

XmlFileRead readXmlFile(const QString& path, QDomDocument* document)
{
    *document = QDomDocument();
    // Starts as Missing with no cause, which is what the ENOENT return below hands back.
    XmlFileRead read;
    const QString shown = QDir::toNativeSeparators(path);
    // A colleague's save may be writing the file in place: one whole
    // version is read, or nothing.
    const FileReadLock lock(path);
    if (lock.busy()) {
        read.outcome = XmlFileRead::Outcome::Busy;
        read.cause = fileInUse(shown);
        return read;
    }
    if (lock.notKnown()) {
        // Torn by a save whose journal cannot put it back here: the user
        // was told whose save it was.
        read.outcome = XmlFileRead::Outcome::NotWhole;
        read.cause = QCoreApplication::translate("XmlFileRead", "A save of %1 did not finish, so it was not read "
                                                                "and nothing was written over it.")
                         .arg(shown);
        return read;
    }
    QFile file;
    if (!lock.open(file)) {
        // Only ENOENT counts as missing. Another failure, such as a denied permission, must not
        // pass for an absent file, or a caller could write a new one over it.
        if (lock.state() == FileReadLock::State::Unopened && lock.error() == ENOENT)
            return read;
        read.outcome = XmlFileRead::Outcome::NotWhole;
        read.cause = QCoreApplication::translate("XmlFileRead", "%1 could not be read (%2), so nothing was written "
                                                                "over it.")
                         .arg(shown, causeOf(lock.error()));
        return read;
    }
    QString error;
    int line = 0;
    // The document is emptied again on a parse error, so no partial tree reaches the caller.
    if (!document->setContent(&file, &error, &line)) {
        *document = QDomDocument();
        read.outcome = XmlFileRead::Outcome::NotWhole;
        read.cause = QCoreApplication::translate("XmlFileRead", "%1 could not be read whole (line %2: %3); a save "
                                                                "of it may have been cut off. Nothing was written "
                                                                "over it.")
                         .arg(shown)
                         .arg(line)
                         .arg(error);
        return read;
    }
    read.outcome = XmlFileRead::Outcome::Whole;
    return read;
}
