/*
 * Settles the file name for a CSV export: a name the caller already has is taken as it is,
 * otherwise a save dialog asks for one and the chosen folder is remembered for later saves.
 */
#include "output/CsvFileChoice.h"

#include "document/ScanDataItem.h"
#include "settings/DataFolders.h"
#include "settings/FKSettings.h"
#include "settings/RememberedFolder.h"
#include "widgets/ApplicationWindow.h"
#include "widgets/Dialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString chooseCsvFile(const ScanDataItem* document, const QString& documentName)
{
    const QString folder = documentStartFolder(document ? document->fileDirectory() : QString(),
                                               document ? document->fileMedium() : FolderMedium(),
                                               diskLastSaveFolder());
    const QString proposal = QDir(folder).absoluteFilePath(documentName);
    const QString chosen = Dialogs::getSaveFileName(
        theApplicationWindow, QCoreApplication::translate("ExportTable", "Export CSV File"), proposal,
        QCoreApplication::translate("ExportTable", "CSV File (*.csv)"));
    if (chosen.isEmpty())
        return QString();
    const QFileInfo info(chosen);
    FKSettings().setDiskLastSaveDir(info.absolutePath());
    return info.absoluteFilePath();
}

// True only when the user chose a file in the dialog. False covers two cases that fileName tells
// apart: a given name has been copied into it, while a cancelled dialog leaves it untouched.
bool selectCsvFileName(const QString& given, const ScanDataItem* document, const QString& documentName,
                       QString& fileName)
{
    if (!given.isEmpty()) {
        fileName = given;
        return false;
    }
    const QString chosen = chooseCsvFile(document, documentName);
    if (chosen.isEmpty())
        return false;
    fileName = chosen;
    return true;
}
