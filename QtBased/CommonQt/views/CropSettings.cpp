/*
 * Stores crop rectangles as named XML files and runs the dialogs to save, load and delete them.
 * The dialog functions get a name through the current prompter and pass it to the plain functions,
 * which turn it into a path with cropSettingsFilePath; an empty path means the name was refused.
 * Saving and loading throw inside their own try block and end in a warning box, so callers see
 * just true or false. The only state kept between calls is the installed prompter; the names are
 * read from the folder anew each time.
 */
#include "views/CropSettings.h"

#include "settings/DataFolders.h"
#include "settings/ProductName.h"
#include "saving/GuardedSaveFile.h"
#include "saving/FileReadLock.h"
#include "saving/SaveTexts.h"
#include "settings/XmlHelpers.h"
#include "widgets/ApplicationWindow.h"
#include "widgets/Dialogs.h"

#include "system/Exception.h"

#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QRect>

#include <algorithm>

namespace {

const char* const kFolderName = "CropSettings";
// Appended when a path is built and cut off again when the names are listed, so both must use this
// same text.
const char* const kExtension = ".xml";
// A crop setting is a few hundred bytes; anything far larger is no setting.
constexpr qint64 kLargestFile = 64 * 1024;

// Gives the free functions and the prompter, which is no QObject, one common translation context.
QString tr(const char* text)
{
    return QCoreApplication::translate("CropSettings", text);
}

CropSettingsPrompter& realPrompter()
{
    static CropSettingsPrompter prompter;
    return prompter;
}

// Null means the real dialogs. The object is not owned, so whoever installs one must keep it alive
// until it is replaced.
CropSettingsPrompter* gPrompter = nullptr;

CropSettingsPrompter& prompter()
{
    return gPrompter ? *gPrompter : realPrompter();
}

// Parent of the warning boxes in saveCropSettings and loadCropSettings, which are given no parent
// of their own.
QWidget* mainWindow()
{
    return theApplicationWindow;
}

// Just builds the path. Listing, loading and deleting use it so that they do not create the
// folder; saving goes through cropSettingsDirectory, which does.
QString folderPath()
{
    return commonAppDataDir() + QLatin1Char('/') + QString::fromLatin1(kFolderName);
}

} // namespace

CropSettingsPrompter::~CropSettingsPrompter() = default;

bool CropSettingsPrompter::askName(QWidget* parent, QString& name)
{
    bool ok = false;
    const QString text = QInputDialog::getText(parent, tr("Save Crop Settings"), tr("Crop settings name:"),
                                               QLineEdit::Normal, QString(), &ok);
    // OK on an empty field returns true with an empty name; saveCropSettingsAs rejects that. On
    // cancel the caller's name is untouched.
    if (ok)
        name = text;
    return ok;
}

bool CropSettingsPrompter::chooseName(QWidget* parent, const QStringList& names, const QString& okText,
                                      QString& name)
{
    QInputDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("SelectCropSettings"));
    dialog.setComboBoxItems(names);
    // Not editable, so the answer can only be one of the listed names.
    dialog.setComboBoxEditable(false);
    dialog.setOption(QInputDialog::UseListViewForComboBoxItems, true);
    dialog.setLabelText(tr("Select crop settings:"));
    dialog.setOkButtonText(okText);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    name = dialog.textValue();
    return true;
}

CropSettingsPrompter* setCropSettingsPrompter(CropSettingsPrompter* prompter)
{
    // The previous prompter is returned so that a caller can put it back afterwards.
    CropSettingsPrompter* previous = gPrompter;
    gPrompter = prompter;
    return previous;
}

QString cropSettingsDirectory()
{
    createCommonAppDataSubdir(QString::fromLatin1(kFolderName));
    return folderPath();
}

QString cropSettingsFilePath(const QString& name)
{
    // The name is checked before it becomes part of a path. The empty result is what the callers
    // test for.
    if (!isValidFileName(name))
        return QString();
    return confinedFilePath(folderPath(), name + QString::fromLatin1(kExtension));
}

bool cropSettingsExist(const QString& name)
{
    const QString path = cropSettingsFilePath(name);
    // A folder that happens to have this name does not count as a setting.
    return !path.isEmpty() && QFileInfo(path).isFile();
}

bool removeCropSettings(const QString& name)
{
    const QString path = cropSettingsFilePath(name);
    // A missing setting and a failed removal both give false, and no message is shown.
    return !path.isEmpty() && QFileInfo(path).isFile() && QFile::remove(path);
}

QStringList cropSettingsNames()
{
    const QDir folder(folderPath());
    if (!folder.exists())
        return QStringList();
    const QString extension = QString::fromLatin1(kExtension);
    QStringList names;
    const QStringList files =
        folder.entryList(QStringList(QStringLiteral("*") + extension), QDir::Files | QDir::Readable, QDir::Name);
    for (const QString& file : files) {
        // "gel.xml" has 7 characters and the extension 4, so the name is the first 3, "gel".
        const QString name = file.left(file.size() - extension.size());
        // A file put there by hand under a name the program would refuse is not offered.
        if (isValidFileName(name))
            names << name;
    }
    return names;
}

bool hasCropSettings()
{
    // Looks in the folder on every call, so settings added or removed by another program are
    // noticed.
    return !cropSettingsNames().isEmpty();
}

bool saveCropSettings(const QString& name, const OstrelNative::PixelRect& rect)
{
    try {
        // Creates the folder first; the check below catches the case where that did not work.
        const QString folder = cropSettingsDirectory();
        const QString path = cropSettingsFilePath(name);
        if (path.isEmpty() || !QFileInfo(folder).isDir())
            throw OstrelNative::Exception(tr("Unable to create crop settings file.\n%1")
                                              .arg(QDir::toNativeSeparators(folder + QLatin1Char('/') + name
                                                                            + QString::fromLatin1(kExtension))));
        QDomDocument doc(QStringLiteral("XML"));
        QDomElement root = doc.createElement(QStringLiteral("crop_settings"));
        doc.appendChild(root);
        // QRect built from two corner points includes both, like PixelRect, so no 1 is added:
        // columns 10 to 19 are stored with right 19.
        xmlWriteRect(doc, root, "crop_rect", QRect(QPoint(rect.left, rect.top), QPoint(rect.right, rect.bottom)));

        GuardedSaveFile file(path);
        // Every member of the lab replaces the crop settings of the others:
        // the data files' mode, whatever this user's umask.
        file.setPermissions(dataFilePermissions());
        if (!file.open(QIODevice::WriteOnly))
            throw OstrelNative::Exception(
                withCause(tr("Unable to create crop settings file.\n%1").arg(path), saveFileFailure(file)));
        const QByteArray text = doc.toString(1).toUtf8();
        // Both the writing and the commit must succeed before the save is reported as done.
        if (!writeToSaveFile(file, text) || !commitSaveFile(file))
            throw OstrelNative::Exception(
                withCause(tr("Unable to create crop settings file.\n%1").arg(path), saveFileFailure(file)));
        return true;
    } catch (const OstrelNative::Exception& e) {
        Dialogs::warning(mainWindow(), tr("Error"), e.message());
    } catch (...) {
        Dialogs::warning(mainWindow(), tr("Error"), tr("Unable to save crop settings"));
    }
    return false;
}

bool loadCropSettings(const QString& name, OstrelNative::PixelRect& rect)
{
    try {
        const QString path = cropSettingsFilePath(name);
        // A colleague's save may be writing the file in place: it is read
        // under its shared lock, one whole version, or not at all.
        if (path.isEmpty() || !QFileInfo(path).isFile())
            throw OstrelNative::Exception(tr("Unable to open crop settings file file.\n%1").arg(name));
        // The lock lives until the end of the try block, so it covers the opening, the size check
        // and the reading.
        const FileReadLock lock(path);
        if (lock.busy())
            throw OstrelNative::Exception(busyFileText(path, name));
        QFile file;
        // The size is checked before anything is read, and the read below is limited to the same
        // number of bytes.
        if (!lock.open(file) || file.size() > kLargestFile)
            throw OstrelNative::Exception(tr("Unable to open crop settings file file.\n%1").arg(name));
        QDomDocument doc;
        QString message;
        int line = 0;
        int column = 0;
        if (!doc.setContent(file.read(kLargestFile), &message, &line, &column))
            throw OstrelNative::Exception(tr("Unable to read crop settings file.\n%1\n%2\nline: %3 column: %4")
                                              .arg(name, message, QString::number(line), QString::number(column)));
        QRect stored;
        if (!xmlReadRect(doc.documentElement(), "crop_rect", &stored))
            throw OstrelNative::Exception(tr("Unable to read crop settings file.\n%1").arg(name));
        // Files written elsewhere may hold the two rows either way round.
        rect.left = std::min(stored.left(), stored.right());
        // The caller's rectangle is written only here, after every check has passed, so a failed
        // load leaves it alone. Stored rows 39 and 20 come back as top 20 and bottom 39.
        rect.right = std::max(stored.left(), stored.right());
        rect.top = std::min(stored.top(), stored.bottom());
        rect.bottom = std::max(stored.top(), stored.bottom());
        return true;
    } catch (const OstrelNative::Exception& e) {
        Dialogs::warning(mainWindow(), tr("Error"), e.message());
    } catch (...) {
        Dialogs::warning(mainWindow(), tr("Error"), tr("Unable to load crop settings"));
    }
    return false;
}

bool saveCropSettingsAs(const OstrelNative::PixelRect& rect, QWidget* parent)
{
    // Each round starts with an empty name. An invalid name or a "No" to replacing asks again;
    // cancelling the name dialog ends the loop.
    for (;;) {
        QString name;
        if (!prompter().askName(parent, name))
            return false;
        if (name.isEmpty() || !isValidFileName(name)) {
            Dialogs::information(parent, productName(), tr("Invalid Input"), QMessageBox::Ok);
            continue;
        }
        if (cropSettingsExist(name)) {
            const QMessageBox::StandardButton answer = Dialogs::question(
                parent, tr("Replace Settings"),
                tr("The crop settings '%1' already exist.\n\nDo you want to replace them?").arg(name),
                QMessageBox::Yes | QMessageBox::No);
            if (answer != QMessageBox::Yes)
                continue;
            // The save replaces the file whole; the old one stays until the new one is written.
        }
        // A failed save also ends the loop: its warning has been shown, and the user is not asked
        // for another name.
        return saveCropSettings(name, rect);
    }
}

bool selectCropSettings(QString& name, const QString& okText, QWidget* parent)
{
    return prompter().chooseName(parent, cropSettingsNames(), okText, name);
}

bool loadCropSettingsDialog(OstrelNative::PixelRect& rect, QWidget* parent)
{
    QString name;
    // Cancelling gives false just like a failed load; in both cases the rectangle is unchanged.
    if (!selectCropSettings(name, tr("Load"), parent))
        return false;
    return loadCropSettings(name, rect);
}

bool deleteCropSettingsDialog(QWidget* parent)
{
    QString name;
    if (!selectCropSettings(name, tr("Delete"), parent))
        return false;
    // The choice in the list is the only confirmation; the file is removed at once.
    return removeCropSettings(name);
}
