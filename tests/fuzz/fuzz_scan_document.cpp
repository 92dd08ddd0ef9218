// Fuzz entry for the document-file readers: the container, scan documents
// with their pixel mapping, and protocol files, from one file of bytes.
//   fuzz_scan_document -max_len=65536 tests/fuzz/corpus/scan_document
#include "DocumentFileFuzzTarget.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString path = QDir(fuzzFolder()).filePath(QStringLiteral("input.scn"));
    readDocumentFileInput(path, fuzzBytes(data, size));
    return 0;
}
