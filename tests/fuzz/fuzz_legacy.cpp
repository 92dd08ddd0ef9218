// Fuzz entry for the older scan container: identify, read the record, convert.
//   fuzz_legacy -max_len=65536 tests/fuzz/corpus/legacy
#include "FuzzSupport.h"

#include "Diagnostics.h"
#include "DovraException.h"
#include "LegacyScanConverter.h"
#include "LegacyScanFile.h"
#include "document/ScanImage.h"
#include "system/Exception.h"

#include <memory>

// Puts the input in a file, opens it as a legacy scan and converts it if open hands one back. The
// two caught exception types count as a normal refusal of bad input; anything else escapes as a
// finding.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        Dovra::setDiagnosticsSink(nullptr);
        return true;
    }();
    (void)quiet;
    const QString path = writeFuzzFile(QStringLiteral("input.drs"), fuzzBytes(data, size));
    try {
        std::unique_ptr<LegacyScanFile> file = LegacyScanFile::open(path.toStdString());
        // The converter holds a bare pointer, so file must outlive it.
        if (file)
            delete LegacyScanConverter(file.get()).convert();
    } catch (const Dovra::DovraException&) {
    } catch (const OstrelNative::Exception&) {
    }
    return 0;
}
