/*
 * Stores one scan image as two parts of a channel, the bare pixels and an XML header, and builds
 * it again from them. Reading goes by the header: its size is checked against the pixel part, the
 * image is made from it, and an accessor notes where the pixels lie in the file. pixelsToRead()
 * then gives the place in the file and the memory to fill, and pixelsRead() settles the byte order
 * once that memory is filled. mImage is the image being worked on and is set before the XML
 * methods use it.
 */
#include "ScanImageIO.h"

#include "MIMEFileEntity.h"
#include "RawImageQFileAccessor.h"
#include "RawImageScalerIO.h"
#include "document/ScanImage.h"
#include "settings/XmlHelpers.h"
#include "system/Exception.h"

#include <QFile>
#include <QHash>
#include <QLocale>

#include <cmath>
#include <limits>
#include <memory>

using OstrelNative::Exception;
using OstrelNative::RawImage;
using OstrelNative::RawImageConstClaim;
using OstrelNative::RawImageScaler;
using OstrelNative::hostIsLittleEndian;

namespace {

// Writing and reading find the parts by these names, so changing one makes files already written
// unreadable.
const char kImageData[] = "ImageData";
const char kImageHeader[] = "ImageHeader";

// Gives a null element when there is no such child; its attributes read as empty, so a missing
// element ends in the same defaults as missing attributes.
QDomElement child(const QDomElement& parent, const char* name)
{
    return parent.firstChildElement(QLatin1String(name));
}

// A missing, negative, fractional or too large number reads as 0, so "-1" and "4294967296" both
// give 0.
quint32 attributeUInt(const QDomElement& element, const char* name)
{
    bool ok = false;
    const quint32 value = element.attribute(QLatin1String(name)).toUInt(&ok, 10);
    return ok ? value : 0;
}

// Out of range gives 0 instead of a wrapped value: 70000 would otherwise become 4464.
uint16_t attributeUInt16(const QDomElement& element, const char* name)
{
    const quint32 value = attributeUInt(element, name);
    return value <= 65535 ? static_cast<uint16_t>(value) : 0;
}

// The text "inf" or "nan" converts without an error, hence the separate test for a finite value.
float attributeFloat(const QDomElement& element, const char* name)
{
    bool ok = false;
    const float value = element.attribute(QLatin1String(name)).toFloat(&ok);
    return ok && std::isfinite(value) ? value : 0.0f;
}

// Ignores case and whatever follows the prefix; an empty or missing text does not match.
bool beginsWith(const QString& text, const char* prefix)
{
    return text.startsWith(QLatin1String(prefix), Qt::CaseInsensitive);
}

// A null channel part counts as a part without children, so the caller has one case to test.
MIMEFileEntity* childPart(MIMEFileEntity* channelPart, const char* description)
{
    return channelPart ? channelPart->find(description) : nullptr;
}

QString fileNameOf(const QFile* file)
{
    return file ? file->fileName() : QString();
}

} // namespace

ScanImageIO::~ScanImageIO() = default;

// ---- writing ---------------------------------------------------------------

void ScanImageIO::writeChannel(ScanImage* image, MIMEFileEntity* channelPart)
{
    // writeImageXml() takes the image from here, so this comes before the call.
    mImage = image;
    RawImage* raw = image->rawImage();
    // The pixels are written from the image's memory; they stay unchanged
    // until the container has written the file.
    {
        RawImageConstClaim claim(*raw);
        channelPart->addBinary(kImageData, MIMEFileEnums::RankFirst, reinterpret_cast<const char*>(claim.data()),
                               claim.byteCount());
    }
    MIMEFileEntity* header = channelPart->addXml(kImageHeader, MIMEFileEnums::RankLast);
    writeImageXml(*header->document());
    image->clearModified();
}

void ScanImageIO::writeImageXml(QDomDocument& document)
{
    // The document must already have its root element; everything below is appended to it.
    QDomElement root = document.documentElement();
    const RawImage* raw = mImage->rawImage();
    // The returned element is a handle to the node already in the tree, so attributes set on it
    // afterwards end up in the document.
    auto element = [&](const char* name) {
        QDomElement e = document.createElement(QLatin1String(name));
        root.appendChild(e);
        return e;
    };
    xmlWriteString(document, root, "name", mImage->name());
    xmlWriteUInt(document, root, "creation_date", mImage->creationDate());
    xmlWriteInt64(document, root, "image_id", mImage->imageId());
    // Names the host's byte order and not the image's own flag, so the pixels handed over in
    // writeChannel() have to be in native order. For images read here, pixelsRead() sees to that.
    xmlWriteString(document, root, "endian",
                   hostIsLittleEndian() ? QStringLiteral("little") : QStringLiteral("big"));
    if (!mImage->history().isEmpty())
        xmlWriteString(document, root, "history", mImage->history());

    QDomElement size = element("size_pix");
    size.setAttribute(QStringLiteral("width"), QString::number(static_cast<quint32>(raw->width())));
    size.setAttribute(QStringLiteral("height"), QString::number(static_cast<quint32>(raw->height())));
    // The size as acquired is kept apart from the current pixel size; a reader that finds no such
    // element takes the two as equal.
    QDomElement acquired = element("org_size_pix");
    acquired.setAttribute(QStringLiteral("width"), QString::number(static_cast<quint32>(mImage->acquiredWidth())));
    acquired.setAttribute(QStringLiteral("height"),
                          QString::number(static_cast<quint32>(mImage->acquiredHeight())));
    QDomElement mm = element("size_mm");
    // The C locale keeps the decimal point whatever the user's language, as toFloat() expects on
    // reading. Six significant digits are kept: 123.45678 is stored as 123.457.
    mm.setAttribute(QStringLiteral("width"), QLocale::c().toString(double(mImage->widthMm()), 'g', 6));
    mm.setAttribute(QStringLiteral("height"), QLocale::c().toString(double(mImage->heightMm()), 'g', 6));
    mm.setAttribute(QStringLiteral("known"), mImage->sizeUnknown() ? QStringLiteral("false") : QStringLiteral("true"));
    QDomElement scanner = element("scanner");
    scanner.setAttribute(QStringLiteral("max_value"), QString::number(raw->maxValue()));
    scanner.setAttribute(QStringLiteral("data_ceiling"), QString::number(raw->dataCeiling()));
    element("image").setAttribute(QStringLiteral("zero_is"),
                                  raw->zeroIsBlack() ? QStringLiteral("black") : QStringLiteral("white"));

    QDomElement attributes = element("scan_attributes");
    // The key becomes the tag name and is read back from it, so it must be a valid XML name.
    // Values go out as text, and reading keeps them as text beside the type number.
    for (const ScanAttribute& attribute : mImage->attributes()) {
        QDomElement a = document.createElement(attribute.key);
        a.setAttribute(QStringLiteral("name"), attribute.displayName);
        a.setAttribute(QStringLiteral("type"), QString::number(attribute.type));
        a.setAttribute(QStringLiteral("value"), attribute.value.toString());
        attributes.appendChild(a);
    }
    element("acq_application").setAttribute(QStringLiteral("type"), QString::number(mImage->acquisitionType()));
    xmlWriteString(document, root, "units", mImage->units());

    // The scaler element is created only when there is a writer for this kind of scaler; otherwise
    // no empty element is left behind.
    if (RawImageScaler* scaler = mImage->scaler()) {
        const std::unique_ptr<RawImageScalerIO> io(makeScalerIO(scaler));
        if (io)
            io->write(document, element("scaler"));
    }
}

// ---- reading ---------------------------------------------------------------

ScanImage* ScanImageIO::readChannel(MIMEFileEntity* channelPart, QFile* file, bool headerOnly, qint64 fileSize)
{
    // Both parts are looked up before any body is read, so a channel lacking one fails early. Only
    // the header's body is loaded here; the pixel part is just located.
    MIMEFileEntity* header = childPart(channelPart, kImageHeader);
    // The program's own exception family, so every caller that handles a
    // damaged file handles this one too.
    if (!header)
        throw Exception(damagedFileText(fileNameOf(file), QStringLiteral("A channel has no image header.")));
    MIMEFileEntity* data = childPart(channelPart, kImageData);
    if (!data)
        throw OstrelNative::FileErrorException(".\\FileIOQt\\ScanImageIO");
    header->readBody(file);
    // A part of another kind under the header's name has no document, and a
    // header that is not well-formed XML reads as one without a root.
    if (!header->document() || header->document()->documentElement().isNull())
        throw Exception(damagedFileText(fileNameOf(file), QStringLiteral("The image header of a channel is not readable XML.")));
    const QDomDocument& document = *header->document();

    // The header sizes the image; it must describe exactly the pixels that
    // are really in the file before anything is allocated for them.
    const QDomElement size = child(document.documentElement(), "size_pix");
    // Each side is limited to 2147483647 first, which keeps width * height * 2 below 2^63, so the
    // 64-bit product cannot wrap and slip past the test. An image of 1000 by 500 needs 1000000
    // bytes; a longer part is accepted.
    const quint64 width = attributeUInt(size, "width");
    const quint64 height = attributeUInt(size, "height");
    if (width > quint64(std::numeric_limits<int32_t>::max()) || height > quint64(std::numeric_limits<int32_t>::max())
        || width * height * 2 > data->contentLength())
        throw Exception(damagedFileText(fileNameOf(file), QStringLiteral("The image data is shorter than the image size needs.")));

    // Leaves the new image in mImage without an owner, so it is taken over at once and freed if a
    // later check throws.
    readImageXml(document);
    std::unique_ptr<ScanImage> image(mImage);
    // The image now matches the file, so filling it in must not count as a change.
    mImage->clearModified();
    if (!headerOnly) {
        // Checked against the file before anything is allocated for them.
        RawImage* raw = mImage->rawImage();
        checkImageFilePart(fileNameOf(file), fileSize, data->bodyOffset(), data->contentLength(), raw->width(),
                           raw->height());
        // Holds the place of the pixels in the file; pixelsToRead() recognises the image by this
        // accessor type. With headerOnly it is not installed.
        raw->setAccessor(new RawImageQFileAccessor(fileNameOf(file), data->bodyOffset(), data->contentLength(),
                                                   raw->width(), raw->height(), OstrelNative::PixelBlock16()));
    }
    return image.release();
}

// Expects sizes already checked by readChannel(), since the casts to int32_t test nothing. If
// anything throws, the guard deletes the image and mImage must not be used until it is set again.
void ScanImageIO::readImageXml(const QDomDocument& document)
{
    const QDomElement root = document.documentElement();
    const QDomElement size = child(root, "size_pix");
    const int32_t width = static_cast<int32_t>(attributeUInt(size, "width"));
    const int32_t height = static_cast<int32_t>(attributeUInt(size, "height"));
    const QDomElement acquired = child(root, "org_size_pix");
    const QDomElement scanner = child(root, "scanner");
    const uint16_t maxValue = attributeUInt16(scanner, "max_value");

    mImage = ScanImage::newScanImage(width, height, maxValue, true);
    std::unique_ptr<ScanImage> guard(mImage);
    mImage->setDataCeiling(attributeUInt16(scanner, "data_ceiling"));
    if (acquired.isNull())
        mImage->setAcquiredSize(width, height);
    else
        mImage->setAcquiredSize(static_cast<int32_t>(attributeUInt(acquired, "width")),
                                static_cast<int32_t>(attributeUInt(acquired, "height")));

    QString text;
    if (xmlReadString(root, "name", &text))
        mImage->setName(text);
    int creationDate = 0;
    if (xmlReadInt(root, "creation_date", &creationDate))
        mImage->setCreationDate(static_cast<uint32_t>(creationDate));
    qint64 imageId = 0;
    if (xmlReadInt64(root, "image_id", &imageId))
        mImage->setImageId(imageId);
    // Describes the pixels as they lie in the file; pixelsRead() compares this with the host's
    // order later.
    if (xmlReadString(root, "endian", &text))
        mImage->rawImage()->setLittleEndian(beginsWith(text, "little"));
    if (xmlReadString(root, "history", &text) && !text.isEmpty())
        mImage->setHistory(text);

    const QDomElement mm = child(root, "size_mm");
    mImage->setSizeMm(attributeFloat(mm, "width"), attributeFloat(mm, "height"));
    // Only a text beginning with "false" marks the size as unknown; without the attribute it
    // counts as known.
    mImage->setSizeUnknown(beginsWith(mm.attribute(QStringLiteral("known")), "false"));
    // Anything but "black", a missing entry included, reads as white.
    mImage->setZeroIs(beginsWith(child(root, "image").attribute(QStringLiteral("zero_is")), "black"));

    // Later entries with a display name already seen replace its value, as
    // ScanImage::setAttribute does; looked up by hash so the list reads in
    // linear time.
    const QDomElement attributes = child(root, "scan_attributes");
    std::vector<ScanAttribute> list = mImage->attributes();
    QHash<QString, std::size_t> byName;
    for (std::size_t i = 0; i < list.size(); ++i)
        byName.insert(list[i].displayName, i);
    // Repeated names count towards both limits as well, and the test comes before the entry is
    // stored, so the list cannot grow past them.
    int count = 0;
    qint64 textLength = 0;
    for (QDomNode node = attributes.firstChild(); !node.isNull(); node = node.nextSibling()) {
        const QDomElement a = node.toElement();
        if (a.isNull())
            continue;
        ScanAttribute attribute;
        attribute.key = a.tagName();
        attribute.displayName = a.attribute(QStringLiteral("name"));
        attribute.type = a.attribute(QStringLiteral("type")).toInt();
        const QString value = a.attribute(QStringLiteral("value"));
        attribute.value = value;
        textLength += attribute.key.size() + attribute.displayName.size() + value.size();
        if (++count > kMaxScanAttributes || textLength > kMaxScanAttributeText)
            throw Exception(QStringLiteral("The image header holds more acquisition attributes than an image "
                                           "can keep (at most %1 attributes, %2 characters).")
                                .arg(kMaxScanAttributes)
                                .arg(kMaxScanAttributeText));
        // For entries named A, B, A the list ends as A, B: the third finds index 0 and replaces
        // only the value there, while key, type and position stay those of the first.
        const auto found = byName.constFind(attribute.displayName);
        if (found != byName.constEnd()) {
            list[*found].value = attribute.value;
        } else {
            byName.insert(attribute.displayName, list.size());
            list.push_back(attribute);
        }
    }
    mImage->setAttributes(std::move(list));

    const QDomElement application = child(root, "acq_application");
    // Without the element the type is 1; an element whose type is missing or not a number gives 0.
    mImage->setAcquisitionType(application.isNull() ? 1 : application.attribute(QStringLiteral("type")).toInt());
    // Only the exact spelling "INT" is changed, so that these units have one form in memory.
    if (xmlReadString(root, "units", &text))
        mImage->setUnits(text == QLatin1String("INT") ? QStringLiteral("Int") : text);

    const QDomElement scaler = child(root, "scaler");
    if (!scaler.isNull())
        selectScaler(scaler);
    // Given up last, after the scaler too has been read, so a failure in any step above still
    // frees the image.
    guard.release();
}

// The first known child in the order tested decides the kind, and any others are ignored. With
// none of them the image is left as it was.
void ScanImageIO::selectScaler(const QDomElement& scalerElement)
{
    std::unique_ptr<RawImageScaler> scaler;
    QDomElement element;
    if (!(element = child(scalerElement, "dovra")).isNull())
        scaler.reset(new OstrelNative::RawImageDovraScaler);
    else if (!(element = child(scalerElement, "moldyn")).isNull())
        scaler.reset(new OstrelNative::RawImageMolDynScaler);
    else if (!(element = child(scalerElement, "calib_table")).isNull())
        scaler.reset(new OstrelNative::RawImageCalibrationTableScaler);
    else if (!(element = child(scalerElement, "gray_response")).isNull())
        scaler.reset(new OstrelNative::RawImageGrayResponseScaler);
    else
        return;
    // The reader fills the scaler through a plain pointer while the scaler stays owned here; the
    // image receives it only after read() has succeeded, so a throw leaves no half-read scaler on
    // it.
    const std::unique_ptr<RawImageScalerIO> io(makeScalerIO(scaler.get()));
    io->read(element);
    mImage->setScaler(scaler.release());
}

// Gives an empty part for a null image, one without pixels, or one whose accessor was not
// installed by readChannel().
ScanImageIO::PixelPart ScanImageIO::pixelsToRead(ScanImage* image)
{
    RawImage* raw = image ? image->rawImage() : nullptr;
    auto* part = raw ? dynamic_cast<RawImageQFileAccessor*>(raw->accessor()) : nullptr;
    if (!part || raw->pixelCount() == 0)
        return PixelPart();
    // The length comes from the image size, not from the length of the part, so extra bytes after
    // the pixels are not asked for: 500000 pixels give 1000000 bytes.
    return PixelPart{part->offset(), raw->pixelCount() * 2, reinterpret_cast<char*>(part->data())};
}

// Call it after the bytes are in memory, as a swap done earlier would be overwritten by them. A
// file marked "big" on a little-endian host is swapped here; one already in host order keeps its
// bytes.
void ScanImageIO::pixelsRead(ScanImage* image)
{
    RawImage* raw = image->rawImage();
    if (!raw->isNativeByteOrder())
        raw->swapBytes();
    else
        raw->resetFlags();
}
