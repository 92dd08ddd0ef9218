// Fuzz entry for the XML parts of a scan document, each read into a document
// of its own: the first byte picks the part, the rest is its XML.
//   fuzz_scan_xml_parts -max_len=16384 tests/fuzz/corpus/scan_xml_parts
#include "FuzzSupport.h"

#include "LaneAndBandXml.h"
#include "ScanDataItemIO.h"
#include "ScanImageIO.h"
#include "document/AnnotationManager.h"
#include "document/LaneAndBandManager.h"
#include "document/ScanDataItem.h"
#include "document/ScanImage.h"
#include "document/VolumeManager.h"
#include "protocols/ProtocolSettings.h"
#include "system/Exception.h"

#include <QDomDocument>

#include <memory>

namespace {

// The image header sizes an image before its pixels are checked against the
// file; the channel reader checks them, so this entry does too.
bool smallImageHeader(const QDomDocument& xml)
{
    const QDomElement size = xml.documentElement().firstChildElement(QStringLiteral("size_pix"));
    const qulonglong width = size.attribute(QStringLiteral("width")).toULongLong();
    const qulonglong height = size.attribute(QStringLiteral("height")).toULongLong();
    return width <= 4096 && height <= 4096 && width * height <= (1u << 20);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    QDomDocument xml(QStringLiteral("XML"));
    if (!xml.setContent(fuzzBytes(data + 1, size - 1)))
        return 0;
    auto document = std::make_unique<ScanDataItem>(QStringLiteral("fuzz"));
    document->addChannel(ScanImage::newScanImage(8, 8, 65535, true));
    try {
        switch (data[0] % 5) {
        case 0: {
            ScanDataItemIO io;
            io.readHeaderXml(xml, QStringLiteral("fuzz"));
            delete io.document();
            break;
        }
        case 1:
            if (smallImageHeader(xml)) {
                ScanImageIO io;
                io.readImageXml(xml);
                delete io.image();
            }
            break;
        case 2:
            document->annotationManager()->readXml(xml);
            break;
        case 3:
            LaneAndBandXml(document.get(), document->laneAndBandManager()).read(xml);
            break;
        default:
            document->protocolSettings()->readXml(xml, true);
            break;
        }
    } catch (const OstrelNative::Exception&) {
    }
    return 0;
}
