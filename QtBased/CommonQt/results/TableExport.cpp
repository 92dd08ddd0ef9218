/*
 * Keeps one program-wide set of exporter factories, replaced as a whole on installation.
 */
#include "results/TableExport.h"

namespace {

AnalysisTableExporters& installed()
{
    // Built on first use, so callers get a valid, empty set before any installation.
    static AnalysisTableExporters exporters;
    return exporters;
}

} // namespace

AnalysisTableExporter::~AnalysisTableExporter() = default;

void installAnalysisTableExporters(const AnalysisTableExporters& exporters) { installed() = exporters; }

const AnalysisTableExporters& analysisTableExporters() { return installed(); }

bool isExcelAvailable()
{
    // Calling an empty std::function throws, so it is tested first.
    const AnalysisTableExporters& exporters = installed();
    return exporters.spreadsheetAvailable && exporters.spreadsheetAvailable();
}
