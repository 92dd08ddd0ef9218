// Fuzz entry for protocol files (".ptl").
//   fuzz_protocol -max_len=16384 tests/fuzz/corpus/protocol
#include "FuzzSupport.h"

#include "ProtocolIO.h"
#include "system/Exception.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = writeFuzzFile(QStringLiteral("input.ptl"), fuzzBytes(data, size));
    isProtocolFile(path);
    try {
        ProtocolIO().read(path);
    } catch (const OstrelNative::Exception&) {
    }
    return 0;
}
