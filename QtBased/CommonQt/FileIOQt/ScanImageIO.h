// The part of a scan document that holds one channel's image: a binary part
// "ImageData" with the raw 16-bit pixels and an XML part "ImageHeader" that
// describes them. Reading gives the image memory for the binary part's
// pixels, which the document's read of the file fills.
#pragma once

#include <QDomDocument>
#include <QDomElement>
#include <QString>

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
    // A new image built from the channel part. Throws when a part is missing
    // or its size disagrees with the image header or with a file of fileSize
    // bytes; nothing is allocated before the sizes are checked. Unless
    // headerOnly, the image gets memory for its pixels, which the caller
    // fills from the part's bytes (see pixelsToRead()): a document reads its
    // file once, whole, at its open, and never maps it.
    ScanImage* readChannel(MIMEFileEntity* channelPart, QFile* file, bool headerOnly, qint64 fileSize);

    // Where the pixels of an image that readChannel() built lie in the file,
    // and the memory they go to; null memory for an image built otherwise.
    struct PixelPart
    {
        qint64 offset = 0;
        qint64 bytes = 0;
        char* memory = nullptr;
    };
    static PixelPart pixelsToRead(ScanImage* image);
    // After the caller filled them: pixels stored in the other byte order
    // are turned into this machine's.
    static void pixelsRead(ScanImage* image);

    void writeImageXml(QDomDocument& document);
    // Builds `image` from the header; the caller has checked the sizes.
    // Throws OstrelNative::Exception on more acquisition attributes, or more
    // attribute text, than the limits below.
    void readImageXml(const QDomDocument& document);

    // An imager records a few dozen attributes at most; these leave ample room
    // and keep a hostile header from holding a document's memory.
    static constexpr int kMaxScanAttributes = 4096;
    static constexpr qint64 kMaxScanAttributeText = 4 * 1024 * 1024;
    void selectScaler(const QDomElement& scalerElement);

    ScanImage* image() const { return mImage; }

private:
    ScanImage* mImage = nullptr;
};
