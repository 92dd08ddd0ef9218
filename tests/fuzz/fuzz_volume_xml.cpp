// Fuzz entry for the volume XML of a scan document.
//   fuzz_volume_xml -max_len=16384 tests/fuzz/corpus/volume_xml
#include "FuzzSupport.h"

#include "document/ScanDataItem.h"
#include "document/ScanImage.h"
#include "document/VolumeManager.h"
#include "system/Exception.h"

#include <QDomDocument>

#include <memory>

// Parses the input as XML and, if it is well formed, reads it into the volume manager of a fresh
// document, so no volumes carry over between inputs.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QDomDocument xml(QStringLiteral("XML"));
    if (!xml.setContent(fuzzBytes(data, size)))
        return 0;
    auto document = std::make_unique<ScanDataItem>(QStringLiteral("fuzz"));
    // Gives the document a 64 by 64 channel before the volumes are read.
    document->addChannel(ScanImage::newScanImage(64, 64, 65535, true));
    try {
        document->volumeManager()->readXml(xml);
    } catch (const OstrelNative::Exception&) {
    }
    return 0;
}
