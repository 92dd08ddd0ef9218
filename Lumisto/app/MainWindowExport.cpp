// File > Export: the TIFF exports go to the file commands, the table exports
// to the export layer, each for the active document window only. What a command
// stores (the folder last saved to, a notice not to show again) reaches the
// settings file once, when the command ends.
#include "app/MainWindow.h"

#include "app/DocumentWindow.h"
#include "FileIO.h"
#include "document/ScanDataItem.h"
#include "output/LaneBandExport.h"
#include "output/VolumeExport.h"
#include "results/TableExport.h"
#include "settings/FKSettings.h"
#include "settings/SettingsTransaction.h"

#include "ui_MainWindow.h"

namespace {

// Gives one null result for two cases, no active document window and an active window whose
// document() is null, so the table exports below need a single test before they use the document.
ScanDataItem* activeDocument(MainWindow* window)
{
    DocumentWindow* active = window->activeDocumentWindow();
    return active ? active->document() : nullptr;
}

} // namespace

void MainWindow::on_actionExport_Analysis_triggered()
{
    // Must be a named local: an unnamed temporary would be destroyed at the end of this line,
    // before the export has run.
    const SettingsTransaction settings;
    mFileIO->exportForAnalysis();
}

void MainWindow::on_actionExport_for_PulseNet_triggered()
{
    const SettingsTransaction settings;
    mFileIO->exportForPulseNet();
}

void MainWindow::on_actionExportLBToExcel_triggered()
{
    // Declared before the exporter, so it is destroyed after it, and the early return below ends
    // it too.
    const SettingsTransaction settings;
    ScanDataItem* document = activeDocument(this);
    if (!document || !document->laneAndBandManager())
        return;
    // The orientation is read from the settings on each export, so a change to it applies from the
    // next command on.
    LaneBandExport exporter(document->name(), FKSettings().laneBandTableOrientation(),
                            document->laneAndBandManager());
    exporter.exportToExcel(nullptr);
}

void MainWindow::on_actionExportLBToCSV_triggered()
{
    const SettingsTransaction settings;
    ScanDataItem* document = activeDocument(this);
    if (!document || !document->laneAndBandManager())
        return;
    LaneBandExport exporter(document->name(), FKSettings().laneBandTableOrientation(),
                            document->laneAndBandManager());
    // The file name comes first: when selectFileName returns false, the command ends with no CSV
    // export.
    if (exporter.selectFileName(QString()))
        exporter.exportToCsv();
}

void MainWindow::on_actionExportVolToExcel_triggered()
{
    const SettingsTransaction settings;
    ScanDataItem* document = activeDocument(this);
    if (!document)
        return;
    VolumeExport exporter(document->name(), document->volumeManager());
    exporter.exportToExcel(nullptr);
}

void MainWindow::on_actionExportVolToCSV_triggered()
{
    const SettingsTransaction settings;
    ScanDataItem* document = activeDocument(this);
    if (!document)
        return;
    VolumeExport exporter(document->name(), document->volumeManager());
    if (exporter.selectFileName(QString()))
        exporter.exportToCsv();
}

// Works out each entry's state afresh from the active window, its document and the spreadsheet
// check. With no active window all are disabled. With lanes, no volumes and no Excel, the lane and
// band CSV entry is enabled while its Excel entry and both volume entries are disabled.
void MainWindow::updateExportMenu()
{
    DocumentWindow* window = activeDocumentWindow();
    ScanDataItem* document = window ? window->document() : nullptr;
    // The null test comes first, so the document is not asked when there is none.
    const bool hasLanes = document && document->hasLaneFrames();
    const bool hasVolumes = document && document->hasVolumes();
    // Asked anew each time: the answer may change while the program runs.
    const bool spreadsheet = isExcelAvailable();
    ui->actionExport_Publication->setEnabled(window != nullptr);
    ui->actionExport_Analysis->setEnabled(window != nullptr);
    ui->actionExport_Publication->setEnabled(window != nullptr);
    ui->actionExport_for_PulseNet->setEnabled(window != nullptr);
    ui->actionExportLBToCSV->setEnabled(window && hasLanes);
    // Unlike CSV, this also needs Excel to be available.
    ui->actionExportLBToExcel->setEnabled(window && hasLanes && spreadsheet);
    ui->actionExportVolToCSV->setEnabled(window && hasVolumes);
    ui->actionExportVolToExcel->setEnabled(window && hasVolumes && spreadsheet);
}
