// How the Analysis Table reaches the table exporters. The exporters belong to
// the export layer, which installs its factories here at start-up; until it
// has, the copy and export commands have nothing to call and do nothing, and
// the spreadsheet command stays disabled.
#pragma once

#include <QString>

#include <functional>
#include <memory>

class LaneAndBandManager;
class QWidget;
class VolumeManager;

class AnalysisTableExporter
{
public:
    virtual ~AnalysisTableExporter();

    // A non-empty name is stored and false returned; an empty one asks for
    // the target file and returns whether one was chosen.
    virtual bool selectFileName(const QString& fileName) = 0;
    virtual void exportToCsv() = 0;
    virtual void exportToExcel(QWidget* parent) = 0;
    virtual void copyToClipboard() = 0;
};

struct AnalysisTableExporters
{
    // Document name, lanes from left to right, the document's manager.
    std::function<std::unique_ptr<AnalysisTableExporter>(const QString&, bool, LaneAndBandManager*)> laneBand;
    std::function<std::unique_ptr<AnalysisTableExporter>(const QString&, VolumeManager*)> volume;
    std::function<bool()> spreadsheetAvailable;
};

void installAnalysisTableExporters(const AnalysisTableExporters& exporters);
const AnalysisTableExporters& analysisTableExporters();
// Whether a spreadsheet export can be made.
bool isExcelAvailable();
