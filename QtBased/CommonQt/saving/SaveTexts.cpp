/*
 * Builds the sentences a user reads when a save is refused, fails or is found unfinished. The
 * message functions translate a template and fill in names with arg(); a system cause goes on a
 * line of its own through withCause(). The texts about unfinished saves open with the sentence
 * from unfinishedSaveOf() and add what became of the file. Nothing here touches a file or keeps
 * state, so the caller has to pick the text that fits.
 */
#include "saving/SaveTexts.h"

#include <QCoreApplication>
#include <QDir>

#include <cerrno>
#include <cstring>

QString linkRefusal(const QString& link)
{
    return QCoreApplication::translate("SaveTexts",
                                       "%1 is a link that another user put in a shared folder, so it was not followed.")
        .arg(link);
}

QString outOfReachLinkRefusal(const QString& link)
{
    return QCoreApplication::translate("SaveTexts",
                                       "%1 is another user's link to a place where that user may not save, so it "
                                       "was not followed.")
        .arg(link);
}

// The text names both a loop and too many links because resolveSaveName() only counts links: a
// loop shows itself by passing the same limit as a long chain.
QString loopRefusal(const QString& name)
{
    return QCoreApplication::translate("SaveTexts",
                                       "%1 leads round a loop of links, or through more links than the system "
                                       "follows, so it was not saved.")
        .arg(name);
}

QString anotherUsersEntryRefusal(const QString& name)
{
    return QCoreApplication::translate("SaveTexts",
                                       "%1 belongs to another user of a shared folder, so it could not be replaced.")
        .arg(name);
}

QString changedWhileSaved(const QString& name)
{
    return QCoreApplication::translate("SaveTexts",
                                       "%1 was changed on disk while this version was being saved, perhaps by "
                                       "another user, so it was not replaced.")
        .arg(name);
}

// Meant for a save that writes into the existing file, while changedWhileSaved() speaks of one
// that would have replaced it.
QString movedWhileWritten(const QString& name)
{
    return QCoreApplication::translate("SaveTexts",
                                       "%1 was moved away or replaced by another program while this version was "
                                       "being written into it, so this version was not saved there.")
        .arg(name);
}

QString noBackupCopy(const QString& name, const QString& cause)
{
    // The name is filled in before the cause is added, so a percent sign in the cause is never
    // taken for a place marker.
    return withCause(QCoreApplication::translate("SaveTexts", "No backup copy of %1 could be kept while it is "
                                                              "written, so it was left as it was.")
                         .arg(name),
                     cause);
}

QString unreadableForBackup(const QString& name)
{
    return QCoreApplication::translate("SaveTexts", "%1 may be written but not read, so no backup copy of it could be "
                                                    "kept while it is written; it was left as it was.")
        .arg(name);
}

QString fileInUse(const QString& name)
{
    return QCoreApplication::translate("SaveTexts", "Another program is reading or writing %1, so it was left as it "
                                                    "was. Save it again in a moment.")
        .arg(name);
}

QString oldContentKeptIn(const QString& backup)
{
    return QCoreApplication::translate("SaveTexts", "The file could not be written whole; its old content is kept "
                                                    "in %1.")
        .arg(backup);
}

QString noOwnFolder(const QString& name, const QString& cause)
{
    return withCause(QCoreApplication::translate("SaveTexts", "%1 lies in a folder you may not write, and no folder "
                                                              "of your own could be had for its new content.")
                         .arg(name),
                     cause);
}

QString notWrittenWhole()
{
    return QCoreApplication::translate("SaveTexts", "The file could not be written whole.");
}

// Names no file, so that causeOf(), which has only an error number, can use it;
// mediumThatHeldGone() is for callers that know the file.
QString mediumGone()
{
    return QCoreApplication::translate("SaveTexts", "The disk, card or network share that holds the file is no "
                                                    "longer there.");
}

QString mediumThatHeldGone(const QString& file)
{
    return QCoreApplication::translate("SaveTexts", "The disk, card or network share that held '%1' is no longer "
                                                    "there.")
        .arg(file);
}

// Unlike the refusals above, this one is for a file that has already been replaced, so it must not
// say that the old content was left as it was.
QString placedButNotSettled(const QString& cause)
{
    return withCause(QCoreApplication::translate("SaveTexts",
                                                 "The new file took the old one's place, but the system could not "
                                                 "confirm that it is kept on the medium; it may be lost if the medium "
                                                 "is removed or the computer stops. Save it again, or elsewhere."),
                     cause);
}

// Takes the error number as an argument, so later calls that change errno do no harm. ENOTCONN and
// ENODEV get a plain sentence first and the system's words on the next line; another error, such
// as ENOSPC, gives the system's words alone.
QString causeOf(int error)
{
    const QString words = QString::fromLocal8Bit(std::strerror(error));
    if (error == ENOTCONN || error == ENODEV)
        return withCause(mediumGone(), words);
    return words;
}

// For display only: the result holds invisible characters and no longer names the file. "/a b-c"
// grows from 6 characters to 8, with a joiner after the slash and one after the hyphen, while the
// space is swapped one for one.
QString unbrokenPath(const QString& path)
{
    // A word joiner after each slash and hyphen, and no-break spaces.
    QString shown = QDir::toNativeSeparators(path);
    shown.replace(QLatin1Char(' '), QChar(0x00A0));
    // replace() goes on behind the text it has put in, so the hyphen it puts back is not matched
    // again; the same holds for the slash below.
    shown.replace(QLatin1Char('-'), QStringLiteral("-\u2060"));
    shown.replace(QLatin1Char('/'), QStringLiteral("/\u2060"));
    return shown;
}

// An empty original means that the file's name is not known, and the sentence then speaks of "a
// file". With unbroken set, the date is treated like a path, since its hyphens and space would
// also let a line break; the saver's name stays as given.
QString unfinishedSaveOf(const QString& original, const QString& saver, const QDateTime& when, bool unbroken)
{
    const auto shown = [unbroken](const QString& path) { return unbroken ? unbrokenPath(path) : path; };
    const QString file =
        original.isEmpty() ? QCoreApplication::translate("SaveTexts", "a file") : shown(original);
    // All three values go into one arg() call, which fills the markers in a single pass. With
    // chained calls, a file name holding "%2" would have the saver's name put into it.
    return QCoreApplication::translate("SaveTexts", "A save of %1 by %2 on %3 did not finish.")
        .arg(file, saver, shown(when.toString(QStringLiteral("yyyy-MM-dd HH:mm"))));
}

QString rolledBackText(const QString& original, const QString& saver, const QDateTime& when, bool unbroken)
{
    return unfinishedSaveOf(original, saver, when, unbroken) + QLatin1Char(' ')
        + QCoreApplication::translate("SaveTexts", "The file was put back to what it held before that save.");
}

// saver is whoever made the unfinished save and owner is the file's owner; they may be different
// people, and the advice names the owner.
QString readKeptText(const QString& original, const QString& saver, const QDateTime& when, const QString& backup,
                     const QString& owner, bool unbroken)
{
    // arg() applies to the second text alone, not to the joined string, so a "%1" inside a file
    // name in the first sentence stays untouched.
    return unfinishedSaveOf(original, saver, when, unbroken) + QLatin1Char(' ')
        + QCoreApplication::translate("SaveTexts",
                                      "You may not write the file, so what it held before that save, kept in %1, "
                                      "is read in its place. You can open the kept version, or ask the file's "
                                      "owner (%2) to read the file, which puts it back.")
              .arg(unbroken ? unbrokenPath(backup) : backup, owner);
}

// The single arg(saver) fills both places, because arg() replaces every occurrence of the lowest
// marker.
QString keptElsewhereText(const QString& original, const QString& saver, const QDateTime& when, bool unbroken)
{
    return unfinishedSaveOf(original, saver, when, unbroken) + QLatin1Char(' ')
        + QCoreApplication::translate("SaveTexts",
                                      "%1 keeps what the file held before that save, and %1's program puts it back "
                                      "when it next reads the file. Until then the file is not read, and nothing "
                                      "is written over it.")
              .arg(saver);
}

// Works from the inside out: the backup's name goes into a clause chosen by why, and that clause
// goes into the closing text after "journal:". The clauses therefore start in lower case and have
// no full stop. A new JournalUnusable value needs a case here, or nothing would follow the colon.
QString unusableJournalText(const QString& original, const QString& saver, const QDateTime& when,
                            const QString& backup, JournalUnusable why, bool unbroken)
{
    const QString kept = unbroken ? unbrokenPath(backup) : backup;
    QString cause;
    switch (why) {
    case JournalUnusable::Damaged:
        cause = QCoreApplication::translate("SaveTexts", "its copy of what the file held before, %1, is damaged")
                    .arg(kept);
        break;
    case JournalUnusable::Unreadable:
        cause = QCoreApplication::translate("SaveTexts",
                                            "you may not read its copy of what the file held before, %1; %2 may")
                    .arg(kept, saver);
        break;
    // Here the backup's name only tells where the record lies, beside it; the other two cases
    // speak of the copy itself.
    case JournalUnusable::Unproven:
        cause = QCoreApplication::translate("SaveTexts",
                                            "its record beside %1 does not tell what the file held before and "
                                            "what the save wrote")
                    .arg(kept);
        break;
    }
    return unfinishedSaveOf(original, saver, when, unbroken) + QLatin1Char(' ')
        + QCoreApplication::translate("SaveTexts", "The file cannot be put back from that save's journal: %1. "
                                                   "It is not read, and nothing is written over it.")
              .arg(cause);
}

// An empty cause adds no line break, so callers may pass one on without checking it.
QString withCause(const QString& message, const QString& cause)
{
    return cause.isEmpty() ? message : message + QLatin1Char('\n') + cause;
}

// Speaks to someone opening the file; fileInUse() is the text for someone saving it, and its
// advice is to save again.
QString fileBeingSaved(const QString& name)
{
    return QCoreApplication::translate("SaveTexts", "Another program is saving %1. Open it again in a moment.")
        .arg(name);
}

QString fileUsedByAnotherProgram(const QString& name)
{
    return QCoreApplication::translate("SaveTexts", "Another program is using %1 and keeps others from reading it. "
                                                    "Open it again in a moment.")
        .arg(name);
}
