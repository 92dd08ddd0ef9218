// Named crop rectangles ("crop settings"): small XML files in the folder
// "CropSettings" of the machine-wide data root, so that one frame can be
// applied to every image of a series. A setting's name is its file's base
// name; only names that are valid file names are used, and the file always
// stays inside the folder.
#pragma once

#include "model/Geometry.h"

#include <QString>
#include <QStringList>

class QWidget;

// The folder, created when missing.
QString cropSettingsDirectory();
// The file of a setting; empty when the name cannot be a file name there.
QString cropSettingsFilePath(const QString& name);
bool cropSettingsExist(const QString& name);
bool removeCropSettings(const QString& name);
// The names, sorted; empty when the folder does not exist.
QStringList cropSettingsNames();
bool hasCropSettings();

// Writes the setting (a new file that replaces the old one only when it is
// whole). Failures are shown in a warning box titled "Error"; false then.
bool saveCropSettings(const QString& name, const OstrelNative::PixelRect& rect);
// Reads the setting; top and bottom come back in order (top the smaller row).
// Failures are shown in a warning box titled "Error"; false then, and the
// rectangle is left as it was.
bool loadCropSettings(const QString& name, OstrelNative::PixelRect& rect);

// Asks for a new name until a valid one is given or the user cancels; asks
// before replacing an existing setting. True when the setting was saved.
bool saveCropSettingsAs(const OstrelNative::PixelRect& rect, QWidget* parent);
// Lets the user pick one of the saved settings; the OK button shows okText.
bool selectCropSettings(QString& name, const QString& okText, QWidget* parent);
bool loadCropSettingsDialog(OstrelNative::PixelRect& rect, QWidget* parent);
bool deleteCropSettingsDialog(QWidget* parent);

// The two input dialogs of the crop settings, replaceable by tests.
class CropSettingsPrompter
{
public:
    virtual ~CropSettingsPrompter();
    // A name typed by the user; false when cancelled.
    virtual bool askName(QWidget* parent, QString& name);
    // One of the names, chosen from a list; false when cancelled.
    virtual bool chooseName(QWidget* parent, const QStringList& names, const QString& okText, QString& name);
};

// Installs a prompter (not owned) and returns the previous one; null restores the real dialogs.
CropSettingsPrompter* setCropSettingsPrompter(CropSettingsPrompter* prompter);
