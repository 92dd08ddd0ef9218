/*
 * Defines the shared names, colours and axes, and holds a developer-settings map and summary that
 * callers fill through the references they get. This store is separate from the state in
 * DeveloperMode.cpp: filling one leaves the other unchanged.
 */
#include "settings/DocumentTables.h"

namespace DocumentTables {

// A const object at namespace scope is private to its file unless declared extern first, so these
// definitions need the header's declarations.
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

std::map<std::string, std::string>& developerSettings()
{
    static std::map<std::string, std::string> settings;
    return settings;
}

std::string developerSetting(const std::string& key)
{
    const auto& settings = developerSettings();
    // Searching with find keeps a missing key from being inserted, as operator[] would do.
    const auto found = settings.find(key);
    return found == settings.end() ? std::string() : found->second;
}

std::string& developerSettingsSummary()
{
    static std::string summary;
    return summary;
}

} // namespace DocumentTables
