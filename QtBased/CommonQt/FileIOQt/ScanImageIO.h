// The part of a scan document that holds one channel's image: a binary part
// "ImageData" with the raw 16-bit pixels and an XML part "ImageHeader" that
// describes them. Reading ties the image's pixels to the binary part of the
// file (mapped where the byte order allows, otherwise loaded).
#pragma once

#include <QDomDocument>
#include <QDomElement>

class MIMEFileEntity;
class QFile;
class ScanImage;

class ScanImageIO
{
public:
    ScanImageIO() = default;
    virtual ~ScanImageIO();

    // Adds "ImageData" and "ImageHeader" to a channel part. The pixels are
    // written from the image's memory when the container writes the file, so
    // the image must stay unchanged until then.
    void writeChannel(ScanImage* image, MIMEFileEntity* channelPart);
    // A new image built from the channel part, its pixels attached unless
    // headerOnly. Throws when a part is missing or its size disagrees with
    // the image header; nothing is allocated before the sizes are checked.
    ScanImage* readChannel(MIMEFileEntity* channelPart, QFile* file, bool headerOnly);
    // Points the image's pixels at the channel part's "ImageData" in the file.
    void attachPixels(ScanImage* image, MIMEFileEntity* channelPart, const QString& fileName, bool allowMap);

    void writeImageXml(QDomDocument& document);
    // Builds `image` from the header; the caller has checked the sizes.
    void readImageXml(const QDomDocument& document);
    void selectScaler(const QDomElement& scalerElement);

    ScanImage* image() const { return mImage; }

private:
    ScanImage* mImage = nullptr;
};
