// Fuzz entry for the TIFF reader.
//   fuzz_tiff -max_len=16384 tests/fuzz/corpus/tiff
#include "FuzzSupport.h"

#include "TIFFRead.h"
#include "system/Exception.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = writeFuzzFile(QStringLiteral("input.tif"), fuzzBytes(data, size));
    tiffFileKind(path);
    try {
        readTiffImage(path);
    } catch (const OstrelNative::Exception&) {
    }
    return 0;
}
