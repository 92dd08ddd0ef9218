/*
 * Turns device serial numbers into folders below the common data directory and writes the
 * calibration files kept there. The folder functions check the serials first, then hand a list of
 * path levels to one helper that creates the path and returns it absolute; an empty string stands
 * for refusal or failure and has to be tested before a file name is built on it. The two date
 * functions share one format in the C locale, so the text that one writes the other reads back.
 */
#include "calibration/CalibrationFolders.h"

#include "settings/DataFolders.h"
#include "saving/GuardedSaveFile.h"

#include <QDateTime>
#include <QDir>
#include <QLocale>
#include <QRegularExpression>

bool isValidSerialName(const QString& serial)
{
    // The anchors cover the whole string, so "AB12" passes while "AB12" with a trailing newline,
    // an empty text or anything with a slash does not: a serial is one path level at most.
    static const QRegularExpression plain(QStringLiteral("\\A[A-Za-z0-9._-]{1,64}\\z"));
    // The pattern alone would accept "." and "..", which name the folder itself and its parent.
    return serial != QLatin1String(".") && serial != QLatin1String("..") && plain.match(serial).hasMatch();
}

namespace {

QString dataSubfolder(const QStringList& levels)
{
    const QString relative = levels.join(QLatin1Char('/'));
    if (!createCommonAppDataSubdir(relative))
        return QString();
    return QDir(commonAppDataDir()).absoluteFilePath(relative);
}

} // namespace

QString hoodFlatFolder(const QString& hoodSerial, const QString& cameraSerial)
{
    if (!isValidSerialName(hoodSerial) || !isValidSerialName(cameraSerial))
        return QString();
    return dataSubfolder({QStringLiteral("Ombrion"), hoodSerial, QStringLiteral("Flat"), cameraSerial});
}

QString hoodFocusFolder(const QString& hoodSerial)
{
    if (!isValidSerialName(hoodSerial))
        return QString();
    return dataSubfolder({QStringLiteral("Ombrion"), hoodSerial, QStringLiteral("Focus")});
}

QString hoodFolder()
{
    return dataSubfolder({QStringLiteral("Ombrion")});
}

QString hoodInstrumentFolder(const QString& hoodSerial)
{
    if (!isValidSerialName(hoodSerial))
        return QString();
    return dataSubfolder({QStringLiteral("Ombrion"), hoodSerial});
}

QString hoodDarkFolder(const QString& hoodSerial)
{
    if (!isValidSerialName(hoodSerial))
        return QString();
    return dataSubfolder({QStringLiteral("Ombrion"), hoodSerial, QStringLiteral("Dark")});
}

QString hoodBiasFolder(const QString& hoodSerial)
{
    if (!isValidSerialName(hoodSerial))
        return QString();
    return dataSubfolder({QStringLiteral("Ombrion"), hoodSerial, QStringLiteral("Bias")});
}

bool saveCalibrationFile(const QString& path, const QByteArray& bytes, QString* cause)
{
    // The folder functions answer failure with an empty text, so it is turned away before a save
    // file is made.
    if (path.isEmpty())
        return false;
    GuardedSaveFile file(path);
    // The next member of the lab calibrates or sets up the instrument again:
    // the data files' mode, whatever the umask of whoever wrote the file
    // first (a file of the umask's would be hers alone to replace).
    file.setPermissions(dataFilePermissions());
    // The commit is reached only after the open and the complete write have succeeded, so a short
    // write cannot replace the old file.
    if (file.open(QIODevice::WriteOnly) && writeToSaveFile(file, bytes) && commitSaveFile(file))
        return true;
    if (cause)
        *cause = saveFileFailure(file);
    return false;
}

namespace {
const QString kDateFormat = QStringLiteral("ddd MMM d hh:mm:ss yyyy");
}

QString calibrationDateText(const QDateTime& date)
{
    return date.isValid() ? QLocale::c().toString(date, kDateFormat) : QString();
}

QDateTime calibrationDateFromText(const QString& text)
{
    // Collapses runs of spaces: a day padded as "May  6" becomes "May 6", which the single "d" of
    // the format can match.
    const QString simplified = text.simplified();
    QDateTime date = QLocale::c().toDateTime(simplified, kDateFormat);
    // Texts in Qt's own text form get a second try; if that fails too, the invalid date is the
    // answer.
    if (!date.isValid())
        date = QDateTime::fromString(simplified, Qt::TextDate);
    return date;
}
