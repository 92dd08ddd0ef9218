/*
 * Keeps fixed texts, colours and axes in one place, together with two pieces of changeable text
 * state. The name lookups hand their table and its count to one bounds-checked helper, so a number
 * outside the table gives an empty string. The developer settings and their summary are static
 * objects returned by reference, so what one caller writes there, later callers read.
 */
#include "DocumentTables.h"

namespace DocumentTables {

namespace {

// With a count of 4, index 3 gives the last entry; -1 and 4 give an empty string.
std::wstring entry(const wchar_t* const* table, int count, int index)
{
    return index >= 0 && index < count ? std::wstring(table[index]) : std::wstring();
}

} // namespace

const wchar_t* const kMwRegressionMethodNames[kMwRegressionMethodCount] = {
    L"Linear (semi-log)", L"Point to Point (semi-log)", L"Logistic", L"Cubic Spline",
};

const wchar_t* const kQuantityRegressionMethodNames[kQuantityRegressionMethodCount] = {
    L"Linear", L"Point to Point", L"Cubic Spline",
};

const wchar_t* const kQuantityUnitNames[kQuantityUnitCount] = {
    L"none", L"milligram", L"microgram", L"nanogram", L"picogram", L"femtogram",
    L"nanomole", L"picomole", L"femtomole", L"grams/litre", L"grams/decilitre",
};

// Runs parallel to kQuantityUnitNames, so both must change together: unit 1 is "milligram" there
// and "mg" here. Unit 0 has an empty abbreviation, the same result as an unknown unit.
const wchar_t* const kQuantityUnitAbbreviations[kQuantityUnitCount] = {
    L"", L"mg", L"ug", L"ng", L"pg", L"fg", L"nmole", L"pmole", L"fmole", L"g/l", L"g/dl",
};

std::wstring mwRegressionMethodName(int method)
{
    return entry(kMwRegressionMethodNames, kMwRegressionMethodCount, method);
}

std::wstring quantityRegressionMethodName(int method)
{
    return entry(kQuantityRegressionMethodNames, kQuantityRegressionMethodCount, method);
}

std::wstring quantityUnitName(int unit)
{
    return entry(kQuantityUnitNames, kQuantityUnitCount, unit);
}

std::wstring quantityUnitAbbreviation(int unit)
{
    return entry(kQuantityUnitAbbreviations, kQuantityUnitCount, unit);
}

const char kVolumeDataMimeType[] = "application/x-lumisto-volume-data";
const char kAnnotationDataMimeType[] = "application/x-lumisto-annotation-data";
const char kPlainTextMimeType[] = "text/plain";
const char kHtmlMimeType[] = "text/html";
const char kClipboardLineEnd[] = "\r\n";

const char kCropSettingsFolder[] = "CropSettings";
const char kCropSettingsExtension[] = ".xml";
const char kPrintFontFamily[] = "Arial";
const char kTestDatabaseFile[] = "laneDetectionTest.db";
const char kParserProfileName[] = "ParserProfiles";
const char kParserRootName[] = "ParserProjRoot";

QColor rectangleItemColor()
{
    return QColor(255, 0, 0);
}

QColor laneFrameToolColor()
{
    return QColor(255, 0, 0);
}

const QVector3D kAxisX(1.0f, 0.0f, 0.0f);
const QVector3D kAxisY(0.0f, 1.0f, 0.0f);
const QVector3D kAxisZ(0.0f, 0.0f, 1.0f);

// Built on the first call, so it is ready even for other static initializers.
std::map<std::string, std::string>& developerSettings()
{
    static std::map<std::string, std::string> settings;
    return settings;
}

// Uses find, since operator[] would add the missing key. An absent key and an empty value look
// alike to the caller.
std::string developerSetting(const std::string& key)
{
    const auto& settings = developerSettings();
    const auto found = settings.find(key);
    return found == settings.end() ? std::string() : found->second;
}

std::string& developerSettingsSummary()
{
    static std::string summary;
    return summary;
}

} // namespace DocumentTables
