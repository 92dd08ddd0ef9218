// Constant names shared by the analysis views, scene items, exports, reports
// and engineering tools, and the developer-mode settings that start-up fills
// once. The names of the regression methods and quantity units belong to the
// analysis library, which shows them with its results (mwRegressionName,
// quantityRegressionName, quantityUnitName, quantityUnitAbbreviation).
#pragma once

#include <QColor>
#include <QString>
#include <QVector3D>

#include <map>
#include <string>

namespace DocumentTables {

// Clipboard formats and the line end of table text on the clipboard.
extern const char kVolumeDataMimeType[];       // "application/x-lumisto-volume-data"
extern const char kAnnotationDataMimeType[];   // "application/x-lumisto-annotation-data"
extern const char kPlainTextMimeType[];        // "text/plain"
extern const char kHtmlMimeType[];             // "text/html"
extern const char kClipboardLineEnd[];         // "\r\n"

extern const char kCropSettingsFolder[];       // "CropSettings"
extern const char kCropSettingsExtension[];    // ".xml"
extern const char kPrintFontFamily[];          // "Arial"
extern const char kTestDatabaseFile[];         // "laneDetectionTest.db"
extern const char kParserProfileName[];        // "ParserProfiles"
extern const char kParserRootName[];           // "ParserProjRoot"
QColor rectangleItemColor();                   // red
QColor laneFrameToolColor();                   // red

// The unit axes about which the keyboard turns the 3-D view.
extern const QVector3D kAxisX;
extern const QVector3D kAxisY;
extern const QVector3D kAxisZ;

// The developer settings read at start-up in developer mode; empty otherwise.
std::map<std::string, std::string>& developerSettings();
// The value of a developer setting, the empty text when it is not set.
std::string developerSetting(const std::string& key);
// A short account of the settings taken from the developer settings file.
std::string& developerSettingsSummary();

} // namespace DocumentTables
