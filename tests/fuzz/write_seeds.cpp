// Writes the seed corpus of the fuzz targets: small valid files of each kind,
// and the damaged files and records that once crashed a reader. Built on
// demand only:
//   cmake --build build/test --target fuzz_write_seeds
//   build/test/tests/fuzz_write_seeds tests/fuzz/corpus
#include "FuzzSupport.h"
#include "HostileFiles.h"
#include "LegacyFileWriter.h"

#include "MIMEFile.h"
#include "MIMEFileEntity.h"
#include "ProtocolIO.h"
#include "TIFFImageWriter.h"
#include "calibration/FocusCalibrationFile.h"
#include "document/StandardsManager.h"
#include "model/Standard.h"

#include <QDateTime>
#include <QDomDocument>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <limits>

namespace {

// Builds each seed in the layout its target's entry takes apart and stores it below gCorpus, in a
// subfolder named after the target. Some seeds are first written as real files in a temporary or
// data folder and copied over by seedFile; others are put together in memory and go straight to
// seed. main sets gCorpus, the data root and the application first, because the later steps rely
// on them.
QString gCorpus;

// Replaces a seed of the same name, so running the tool again refreshes the corpus. A failed or
// short write is only reported on stderr; the remaining seeds are still written.
void seed(const char* target, const QString& name, const QByteArray& bytes)
{
    const QString folder = QDir(gCorpus).filePath(QLatin1String(target));
    QDir().mkpath(folder);
    QFile file(QDir(folder).filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
}

// The seed keeps the file's own base name, so two files of one name for the same target would
// overwrite each other.
void seedFile(const char* target, const QString& path)
{
    seed(target, QFileInfo(path).fileName(), fileBytes(path));
}

// The XML of a part of a container file, or empty.
QByteArray partXml(const QString& path, const char* description)
{
    MIMEFile file;
    try {
        file.openForRead(path);
        if (MIMEFileEntity* part = file.entity(description))
            return part->document() ? part->document()->toByteArray(1) : QByteArray();
    } catch (const OstrelNative::Exception&) {
    }
    return QByteArray();
}

// Starts from a text record reading "Lane 1", lets change alter it and packs it as a list of one.
// A change that does nothing gives the plain text record.
QByteArray clipboardRecord(const std::function<void(AnnotationData&)>& change)
{
    AnnotationData data(0);
    data.setText(QStringLiteral("Lane 1"));
    change(data);
    // Written field by field: the record may hold what no valid record does.
    return annotationClipboardData({data});
}

// Lays out a 32-byte head of serial, zero byte and 0x5a filler, then three 16-bit numbers, low
// byte first, then the grid. The serial may have at most 31 characters, or the head grows and
// shifts what follows.
QByteArray datFile(const QByteArray& serial, const QByteArray& grid, uint16_t maximum, uint16_t minimum)
{
    QByteArray out = serial;
    out.append('\0');
    while (out.size() < 32)
        out.append('\x5a');
    // The length counts the grid and the two 16-bit limits before it, but not itself. It has to
    // fit in 16 bits, so the grid can hold at most 65531 bytes.
    const int length = grid.size() + 4;
    out.append(char(length & 0xFF)).append(char(length >> 8));
    out.append(char(maximum & 0xFF)).append(char(maximum >> 8));
    out.append(char(minimum & 0xFF)).append(char(minimum >> 8));
    out.append(grid);
    return out;
}

// Mirrors how the controller target consumes its input: one byte whose lowest bit picks the
// device, then 65 bytes for each response. Shorter reports are filled with zeros and longer ones
// cut, so that every report starts where the target reads it.
QByteArray responses(char device, const std::vector<std::vector<uint8_t>>& reports)
{
    QByteArray bytes(1, device);
    for (const auto& report : reports) {
        QByteArray one(65, '\0');
        for (std::size_t i = 0; i < report.size() && i < 65; ++i)
            one[int(i)] = char(report[i]);
        bytes += one;
    }
    return bytes;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s corpus-folder\n", argv[0]);
        return 2;
    }
    gCorpus = QString::fromLocal8Bit(argv[1]);
    // Needed before the standard is saved below, so that it lands in the run's own folder and not
    // among the user's standards.
    useFuzzDataRoot();
    useFuzzApplication();
    // Removed with its contents when main returns; what is worth keeping has been copied to the
    // corpus by then.
    QTemporaryDir dir;
    const QString folder = dir.path();

    // Scan documents: a plain one, and every damage that once crashed or stalled the reader.
    const QString plain = Hostile::saved(*oneChannelDocument(), folder);
    seedFile("scan_document", plain);
    seedFile("scan_document", Hostile::annotatedDocument(folder, "sheared_text", QTransform().shear(1e6, 0)));
    seedFile("scan_document", Hostile::annotatedDocument(folder, "turned_text", QTransform().rotate(90)));
    seedFile("scan_document", Hostile::brokenImageHeaderDocument(folder));
    // One past the limit, the smallest count that exceeds it; the attribute seed below does the
    // same.
    seedFile("scan_document", Hostile::manyChannelDocument(folder, ScanDataItemIO::kMaxChannels + 1));
    seedFile("scan_document", Hostile::manyAttributeDocument(folder, ScanImageIO::kMaxScanAttributes + 1));

    // The XML parts, each behind the byte that picks its reader.
    const QString sheared = Hostile::annotatedDocument(folder, "sheared_part", QTransform().shear(0, 1e6));
    // The leading byte must match the target's switch, which takes it modulo 5: 0 header, 1 image,
    // 2 annotations, 3 lanes and bands, 4 protocol settings. Reordering those cases means changing
    // these bytes too.
    seed("scan_xml_parts", "header.xml", QByteArray(1, '\0') + partXml(plain, "ItemHeaderTag"));
    seed("scan_xml_parts", "image_header.xml", QByteArray(1, '\1') + partXml(plain, "ImageHeader"));
    seed("scan_xml_parts", "sheared_annotation.xml", QByteArray(1, '\2') + partXml(sheared, "ItemAnnoTag"));
    // Read from the test sources, not generated here. The macro must expand to a string literal,
    // since it is joined to the rest of the path at compile time.
    const QString analysed = QStringLiteral(LUMISTO_FILEIO_TEST_DIR "/fuzz_seeds/analysed.scn");
    seed("scan_xml_parts", "lanes.xml", QByteArray(1, '\3') + partXml(analysed, "ItemLaneAndBandDataTag"));
    seed("scan_xml_parts", "protocol_settings.xml", QByteArray(1, '\4') + partXml(plain, "ItemProtocolSettingsTag"));
    // This target has a single reader, so its XML goes in without a leading byte.
    seed("volume_xml", "volumes.xml", partXml(analysed, "ItemVolumeDataTag"));

    const QString protocol = QDir(folder).filePath(QStringLiteral("protocol.ptl"));
    ProtocolIO().write(protocol);
    seedFile("protocol", protocol);

    const QString tiff = QDir(folder).filePath(QStringLiteral("scan.tif"));
    std::unique_ptr<ScanImage> picture(patternImage(6, 4, 9));
    writeTiffScanImage(*picture->rawImage(), tiff);
    seedFile("tiff", tiff);

    {
        LegacyFixture::LegacyScanWriter sixteen(5, 3);
        sixteen.setString("desc", "gel 1");
        sixteen.setGrayResponse({0, 5, 9, 30, 31});
        const std::vector<uint8_t> bytes = sixteen.build().bytes;
        seed("legacy", "sixteen_bit.drs", QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size())));
        LegacyFixture::LegacyScanWriter eight(4, 4, 1);
        // Has to be set before build, which produces the bytes.
        eight.order = LegacyFixture::kMotorola;
        const std::vector<uint8_t> other = eight.build().bytes;
        seed("legacy", "eight_bit_motorola.drs", QByteArray(reinterpret_cast<const char*>(other.data()), int(other.size())));
    }

    // Annotation clipboard data: good records and those that once crashed a paste.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    seed("annotation_clipboard", "text.bin", clipboardRecord([](AnnotationData&) {}));
    seed("annotation_clipboard", "arrow.bin", clipboardRecord([](AnnotationData& d) {
             d.setType(AnnotationData::kArrowKind);
             d.setArrowTip(QPointF(30, 20));
         }));
    seed("annotation_clipboard", "sheared.bin",
         clipboardRecord([](AnnotationData& d) { d.setTransform(QTransform().shear(1e6, 0)); }));
    // Both rows are equal, so the determinant is 1*1 - 1*1 = 0 and the transform has no inverse.
    seed("annotation_clipboard", "singular.bin",
         clipboardRecord([](AnnotationData& d) { d.setTransform(QTransform(1, 1, 1, 1, 0, 0)); }));
    seed("annotation_clipboard", "nan.bin",
         clipboardRecord([nan](AnnotationData& d) { d.setTransform(QTransform(nan, 0, 0, 1, 0, 0)); }));
    seed("annotation_clipboard", "huge_font.bin", clipboardRecord([](AnnotationData& d) {
             QFont font = d.font();
             font.setPixelSize(std::numeric_limits<int>::max());
             d.setFont(font);
         }));
    // A valid record is patched in place. The offset is 4+4+4+4+1+72 = 89, so it depends on the
    // exact field order and sizes of the clipboard format and must follow any change to them.
    QByteArray badColour = clipboardRecord([](AnnotationData&) {});
    // Count (4), record length (4), kind, id, flag, nine doubles, then the colour model.
    badColour[4 + 4 + 4 + 4 + 1 + 9 * 8] = '\x55';
    seed("annotation_clipboard", "bad_colour_model.bin", badColour);

    OstrelNative::Standard standard;
    standard.setName(L"Ladder");
    OstrelNative::StandardValue value;
    value.label = L"10 kDa";
    value.value = 10.0f;
    standard.addValue(value);
    value.label = L"25 kDa";
    value.value = 25.0f;
    standard.addValue(value);
    StandardsManager().saveStandard(standard);
    // The file name repeats the name given to the standard above; the two must stay the same for
    // the saved file to be found.
    seedFile("standards", StandardsManager::standardsDirectory() + QStringLiteral("/Ladder")
                              + StandardsManager::standardFileExtension());

    FocusCalibration focus;
    focus.focusCalibrationDate = QDateTime(QDate(2024, 5, 1), QTime(12, 0));
    focus.focusMax = 900;
    focus.irisMax = 500;
    focus.zoomMax = 700;
    focus.zoomTable = {0.0, 0.5, 1.0};
    focus.focusTable = {10.0, 20.0, 30.0};
    focus.sizeTable = {100.0, 200.0, 300.0};
    seed("calibration_files", "focus.txt", focusFileText(focus));
    // The grid has (174+1) * (130+1) = 22925 bytes, so the length field holds 22929, stored as
    // 0x91 0x59.
    seed("calibration_files", "SUBFLAT.DAT", datFile("CAM-0042", QByteArray((1392 / 8 + 1) * (1040 / 8 + 1), '\x80'), 4000, 1000));

    // Twenty-four empty reports become 24 * 65 zero bytes behind the device byte, 1561 bytes in
    // all.
    seed("controller_responses", "nimbra_quiet.bin", responses('\1', std::vector<std::vector<uint8_t>>(24)));
    seed("controller_responses", "nimbra_versions.bin",
         responses('\1', {{0, 0, 3, 0, 0, 0, 14}, {0, 0, 2, 0, 0, 0, 1}, {0, 0, 0x1c}, {0, 0, 0}, {0, 0, 4, 0}}));
    seed("controller_responses", "ombrion_quiet.bin", responses('\0', std::vector<std::vector<uint8_t>>(24)));
    // Four reports, each with a different single bit set in its second byte; once they are used
    // up, the target answers with zeros.
    seed("controller_responses", "status_bits.bin", responses('\1', {{0, 0x01}, {0, 0x02}, {0, 0x04}, {0, 0x08}}));
    std::printf("seeds written to %s\n", qPrintable(gCorpus));
    return 0;
}
