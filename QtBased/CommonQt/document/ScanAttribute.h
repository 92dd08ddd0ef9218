// Acquisition attributes: the named values an imager or importer records with
// an image (exposure time, gain, filters, serial number ...). Their names, keys
// and value types come from one fixed table compiled into the program; an
// image keeps its attributes in the order they were first set.
#pragma once

#include <QString>
#include <QVariant>

#include <cstdint>

struct ScanAttributeInfo
{
    QString displayName;
    QString key;
    // 0 text, 1 floating-point number, 2 integer, 3 date and time.
    int32_t type = 0;
};

struct ScanAttribute
{
    enum EType { Text = 0, Number = 1, Integer = 2, DateTime = 3 };

    // The key of lookups in an image's attribute list.
    QString displayName;
    // The element name of the attribute in the image XML.
    QString key;
    int32_t type = Text;
    QVariant value;
};

// Ids of the rows of the known-attribute table.
enum EScanAttributeId {
    AttributeImager = 0,
    AttributeImageDate = 1,
    AttributeExposureTime = 2,
    AttributeGainSetting = 3,
    AttributeApplication = 4,
    AttributeLightMode = 5,
    AttributeColor = 6,
    AttributeImagingMode = 7,
    AttributeDarkType = 8,
    AttributeRefBkgdTime = 9,
    AttributeFlatField = 10,
    AttributeBinning = 11,
    AttributeLiveCount = 12,
    AttributePmtVoltage = 13,
    AttributeEmissionFilter = 14,
    AttributeExcitationFilter = 15,
    AttributeExcitationSource = 16,
    AttributeProgram = 17,
    AttributeActivationTime = 18,
    AttributeSerialNumber = 19,
    AttributeSoftwareVersion = 20,
    AttributeIlluminationMode = 21,
    ScanAttributeCount = 22
};

// A copy of the table row; ids come from the constants above (0 to 21).
ScanAttributeInfo scanAttributeInfo(int id);
// The known attribute of that id holding the value as given.
ScanAttribute knownScanAttribute(int id, const QVariant& value);
// The first row whose key equals the given one (letter case counts); false
// leaves the output as it was.
bool findScanAttributeInfo(const QString& key, ScanAttributeInfo& info);
// The QVariant type that holds values of an attribute type; text for any
// unknown type.
QVariant::Type scanAttributeVariantType(int type);
// The display name translated in context "ScanAttribute".
QString translatedScanAttributeName(const QString& displayName);
