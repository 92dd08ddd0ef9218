/*
 * Moves images between the readers and writers of image files and the program's scan images. On
 * the way in, the pixels, scaler and description that a reader found go into a new scan image. On
 * the way out, the description is gathered from the image again and handed to the TIFF writer
 * beside its pixels and scaler.
 */
#include "ScanImageFiles.h"

#include "TIFFImageWriter.h"
#include "TIFFRead.h"

#include "document/ScanAttribute.h"
#include "document/ScanImage.h"

namespace {
// Converts the value in place to the variant type that belongs to the attribute's own type,
// whatever type the caller passed.
void setTextAttribute(ScanImage& image, int id, const QVariant& value)
{
    ScanAttribute attribute = knownScanAttribute(id, value);
    attribute.value.convert(static_cast<int>(scanAttributeVariantType(attribute.type)));
    image.setAttribute(attribute);
}
} // namespace

ScanImage* newScanImageFromFile(ImageFileData&& data)
{
    // The data must hold a raw image, as its size and maximum are read right away; an absent
    // scaler is passed on as null.
    OstrelNative::RawImage* raw = data.rawImage.release();
    std::unique_ptr<ScanImage> image(ScanImage::newScanImage(raw->width(), raw->height(), raw->maxValue(), false));
    image->setRawImage(raw);
    image->setScaler(data.scaler.release());
    if (!data.name.isEmpty())
        image->setName(data.name);
    image->setSizeMm(data.info.widthMm, data.info.heightMm);
    image->setSizeUnknown(data.info.sizeUnknown);
    image->setUnits(data.info.units);
    image->setCreationDate(data.info.creationDate);
    if (!data.info.program.isNull())
        setTextAttribute(*image, AttributeProgram, data.info.program);
    if (!data.info.imager.isNull())
        setTextAttribute(*image, AttributeImager, data.info.imager);
    if (data.info.imageDate.isValid())
        setTextAttribute(*image, AttributeImageDate, data.info.imageDate);
    return image.release();
}

ImageFileInfo imageFileInfo(const ScanImage& image)
{
    ImageFileInfo info;
    info.widthMm = image.widthMm();
    info.heightMm = image.heightMm();
    info.sizeUnknown = image.sizeUnknown();
    info.units = image.units();
    info.creationDate = image.creationDate();
    QVariant imager;
    // A null text means no attribute to newScanImageFromFile(), so an imager that is present
    // without text is handed on as empty, not null.
    if (image.attribute(AttributeImager, imager))
        info.imager = imager.toString().isNull() ? QStringLiteral("") : imager.toString();
    QVariant program;
    if (image.attribute(AttributeProgram, program))
        info.program = program.toString();
    return info;
}

ScanImage* readTiffScanImage(const QString& path)
{
    return newScanImageFromFile(readTiffImage(path));
}

void writeTiffImage(const ScanImage& image, const QString& path, int exportKind)
{
    writeTiffImage(*image.rawImage(), image.scaler(), imageFileInfo(image), path, exportKind);
}

void copyImageProperties(const ScanImage& source, ScanImage& target)
{
    target.setZeroIs(source.zeroIs());
    target.setDataCeiling(source.dataCeiling());
    target.rawImage()->setLittleEndian(source.rawImage()->isLittleEndian());
    target.setSizeMm(source.widthMm(), source.heightMm());
    target.setSizeUnknown(source.sizeUnknown());
    target.setUnits(source.units());
    // Set one by one, so attributes the target holds under other names stay.
    for (const ScanAttribute& attribute : source.attributes())
        target.setAttribute(attribute);
}
