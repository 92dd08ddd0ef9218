#include "output/CsvFileChoice.h"

#include "document/ScanDataItem.h"
#include "settings/DataFolders.h"
#include "settings/FKSettings.h"
#include "widgets/ApplicationWindow.h"
#include "widgets/Dialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString chooseCsvFile(const ScanDataItem* document, const QString& documentName)
{
    QString folder = document ? document->fileDirectory() : QString();
    if (folder.isEmpty())
        folder = FKSettings().diskLastSaveDir();
    folder = nearestExistingDir(folder);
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
