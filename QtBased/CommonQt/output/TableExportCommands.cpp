/*
 * Adapts the lane-and-band and volume exports to the AnalysisTableExporter interface. Installing
 * stores two factories and an availability function in one structure and passes it on; each
 * factory call makes a new adapter, which forwards its calls to the export it holds.
 */
#include "output/TableExportCommands.h"

#include "output/LaneBandExport.h"
#include "output/SpreadsheetWriter.h"
#include "output/VolumeExport.h"

#include "results/TableExport.h"

namespace {

class LaneBandCommands final : public AnalysisTableExporter
{
public:
    LaneBandCommands(const QString& name, bool sideBySide, LaneAndBandManager* manager)
        : mExport(name, sideBySide, manager)
    {
    }
    bool selectFileName(const QString& fileName) override { return mExport.selectFileName(fileName); }
    void exportToCsv() override { mExport.exportToCsv(); }
    void exportToExcel(QWidget* parent) override { mExport.exportToExcel(parent); }
    void copyToClipboard() override { mExport.copyToClipboard(); }

private:
    // Held by value, so the file name selected and the export that follows reach the same object,
    // which lives as long as the adapter.
    LaneBandExport mExport;
};

class VolumeCommands final : public AnalysisTableExporter
{
public:
    VolumeCommands(const QString& name, VolumeManager* manager) : mExport(name, manager) {}
    bool selectFileName(const QString& fileName) override { return mExport.selectFileName(fileName); }
    void exportToCsv() override { mExport.exportToCsv(); }
    void exportToExcel(QWidget* parent) override { mExport.exportToExcel(parent); }
    void copyToClipboard() override { mExport.copyToClipboard(); }

private:
    VolumeExport mExport;
};

} // namespace

void installTableExportCommands()
{
    AnalysisTableExporters exporters;
    // The factory captures nothing, so it can be called long after this function has returned.
    exporters.laneBand = [](const QString& name, bool sideBySide, LaneAndBandManager* manager) {
        return std::unique_ptr<AnalysisTableExporter>(new LaneBandCommands(name, sideBySide, manager));
    };
    exporters.volume = [](const QString& name, VolumeManager* manager) {
        return std::unique_ptr<AnalysisTableExporter>(new VolumeCommands(name, manager));
    };
    // Passed as a function and not called here, so the answer is worked out when it is asked for.
    exporters.spreadsheetAvailable = &spreadsheetExportAvailable;
    installAnalysisTableExporters(exporters);
}
