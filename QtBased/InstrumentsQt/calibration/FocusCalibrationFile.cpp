/*
 * Converts a lens calibration to and from its XML text and decides, on reading, which parts of it
 * count as calibrated. Writing builds the document in memory and hands the bytes to the shared
 * calibration save; reading parses the file under a read lock and fills the caller's structure.
 * The calibration flags are not stored: they steer what is written, and the reader works them out
 * again from the table lengths, the limits and the extra focus type. Reading appends to the
 * tables, so they must be empty beforehand.
 */
#include "calibration/FocusCalibrationFile.h"

#include "calibration/CalibrationFolders.h"
#include "saving/FileReadLock.h"
#include "settings/XmlHelpers.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>

namespace {

bool rangeAccepted(uint16_t minimum, uint16_t maximum)
{
    // The span must exceed 100: 100 to 200 is refused, 100 to 201 is accepted. A default range of
    // 0 to 0 fails as well.
    return maximum <= 2047 && maximum > minimum && maximum - minimum > 100;
}

void appendWhenPresent(const QDomElement& parent, const char* name, std::vector<double>& table)
{
    // An absent value adds no entry, so the table ends up shorter than the step count, and
    // readFocusFile sees the gap by its length.
    double value = 0.0;
    if (xmlReadDouble(parent, name, &value))
        table.push_back(value);
}

void readLimit(const QDomElement& limits, const char* name, uint16_t& limit)
{
    // Read into an int first, so that a missing element leaves the caller's limit as it was.
    int value = 0;
    if (xmlReadInt(limits, name, &value))
        limit = static_cast<uint16_t>(value);
}

std::size_t steps(const std::vector<double>& table)
{
    return table.size();
}

} // namespace

bool lensLimitsAccepted(const FocusCalibration& c)
{
    return rangeAccepted(c.focusMin, c.focusMax) && rangeAccepted(c.irisMin, c.irisMax) &&
           rangeAccepted(c.zoomMin, c.zoomMax);
}

QString focusFilePath(const QString& hoodSerial, const QString& cameraSerial)
{
    // This serial becomes the file name, so it is checked here; the hood's serial is checked by
    // hoodFocusFolder.
    if (!isValidSerialName(cameraSerial))
        return QString();
    const QString folder = hoodFocusFolder(hoodSerial);
    if (folder.isEmpty())
        return QString();
    return QDir(folder).absoluteFilePath(cameraSerial + QStringLiteral(".xml"));
}

QByteArray focusFileText(const FocusCalibration& c)
{
    QDomDocument doc(QStringLiteral("XML"));
    QDomElement root = doc.createElement(QStringLiteral("root"));
    doc.appendChild(root);
    xmlWriteString(doc, root, "Creation_Date", calibrationDateText(c.focusCalibrationDate));

    QDomElement limits = doc.createElement(QStringLiteral("Lens_Limits"));
    root.appendChild(limits);
    xmlWriteUInt(doc, limits, "Focus_Min", c.focusMin);
    xmlWriteUInt(doc, limits, "Focus_Max", c.focusMax);
    xmlWriteUInt(doc, limits, "Iris_Min", c.irisMin);
    xmlWriteUInt(doc, limits, "Iris_Max", c.irisMax);
    xmlWriteUInt(doc, limits, "Zoom_Min", c.zoomMin);
    xmlWriteUInt(doc, limits, "Zoom_Max", c.zoomMax);

    QDomElement settings = doc.createElement(QStringLiteral("Focus_Settings"));
    root.appendChild(settings);
    // The zoom table sets how many steps are written; entries of other tables beyond its length
    // are not saved.
    for (std::size_t k = 0; k < c.zoomTable.size(); ++k) {
        QDomElement setting = doc.createElement(QStringLiteral("Focus_Setting"));
        settings.appendChild(setting);
        auto write = [&](const char* name, const std::vector<double>& table) {
            if (k < table.size())
                xmlWriteDouble(doc, setting, name, table[k]);
        };
        write("Zoom", c.zoomTable);
        write("Focus", c.focusTable);
        // Leaving the blue values out is how an uncalibrated blue focus is recorded: the reader
        // finds empty blue tables and clears the flag.
        if (c.blueFocusCalibrated)
            write("Blue_Focus", c.blueFocusTable);
        write("Size", c.sizeTable);
        if (c.blueFocusCalibrated)
            write("Blue_Size", c.blueSizeTable);
    }

    QDomElement extra = doc.createElement(QStringLiteral("Extra_Focus_Settings"));
    root.appendChild(extra);
    xmlWriteString(doc, extra, "Creation_Date", calibrationDateText(c.extraFocusDate));
    // The type is written even without an extra focus, because the reader derives
    // extraFocusCalibrated from it alone.
    xmlWriteUInt(doc, extra, "Type", static_cast<quint32>(c.extraFocusType));
    if (c.extraFocusCalibrated) {
        xmlWriteDouble(doc, extra, "Focus", c.extraFocus);
        xmlWriteDouble(doc, extra, "Size", c.extraSize);
    }
    return doc.toByteArray(1);
}

bool writeFocusFile(const QString& path, const FocusCalibration& calibration, QString* cause)
{
    return saveCalibrationFile(path, focusFileText(calibration), cause);
}

bool readFocusFile(const QString& path, FocusCalibration& c)
{
    if (path.isEmpty())
        return false;
    // A colleague's save may be writing the file in place: it is read under
    // its shared lock, one whole version, or not at all.
    const FileReadLock lock(path);
    // The lock outlives the parse, since setContent reads from the file while the lock is still
    // held.
    QFile file;
    QDomDocument doc;
    if (!lock.open(file) || !doc.setContent(&file))
        return false;
    const QDomElement root = doc.documentElement();

    QString text;
    if (xmlReadString(root, "Creation_Date", &text))
        c.focusCalibrationDate = calibrationDateFromText(text);

    const QDomElement limits = root.firstChildElement(QStringLiteral("Lens_Limits"));
    readLimit(limits, "Focus_Min", c.focusMin);
    readLimit(limits, "Focus_Max", c.focusMax);
    readLimit(limits, "Iris_Min", c.irisMin);
    readLimit(limits, "Iris_Max", c.irisMax);
    readLimit(limits, "Zoom_Min", c.zoomMin);
    readLimit(limits, "Zoom_Max", c.zoomMax);

    const QDomElement settings = root.firstChildElement(QStringLiteral("Focus_Settings"));
    // Steps are taken in document order whatever their tag. Reading twice into the same structure
    // would give 22 entries instead of 11 and so fail the count below.
    for (QDomElement setting = settings.firstChildElement(); !setting.isNull();
         setting = setting.nextSiblingElement()) {
        appendWhenPresent(setting, "Zoom", c.zoomTable);
        appendWhenPresent(setting, "Focus", c.focusTable);
        appendWhenPresent(setting, "Blue_Focus", c.blueFocusTable);
        appendWhenPresent(setting, "Size", c.sizeTable);
        appendWhenPresent(setting, "Blue_Size", c.blueSizeTable);
    }

    const std::size_t n = kFocusCalibrationSteps;
    // One step without its Size leaves ten sizes against eleven zooms, and the whole lens counts
    // as uncalibrated.
    c.lensCalibrated = steps(c.zoomTable) == n && steps(c.focusTable) == n && steps(c.sizeTable) == n &&
                       lensLimitsAccepted(c);
    // Blue focus rests on the lens calibration, so it cannot be valid without it.
    c.blueFocusCalibrated = c.lensCalibrated && steps(c.blueFocusTable) == n && steps(c.blueSizeTable) == n;

    const QDomElement extra = root.firstChildElement(QStringLiteral("Extra_Focus_Settings"));
    if (xmlReadString(extra, "Creation_Date", &text))
        c.extraFocusDate = calibrationDateFromText(text);
    // Starts from the present type, so a file without the element keeps it.
    int type = c.extraFocusType;
    if (xmlReadInt(extra, "Type", &type))
        c.extraFocusType = type;
    c.extraFocusCalibrated = c.extraFocusType != 0;
    if (c.extraFocusCalibrated) {
        xmlReadDouble(extra, "Focus", &c.extraFocus);
        xmlReadDouble(extra, "Size", &c.extraSize);
    }
    // True says only that the file was parsed; whether the lens may be used is told by
    // lensCalibrated.
    return true;
}
