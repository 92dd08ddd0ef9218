// The part of a scan document that holds one channel's image: a binary part
// "ImageData" with the raw 16-bit pixels and an XML part "ImageHeader" that
// describes them. Reading ties the image's pixels to the binary part of the
// file (mapped where the byte order allows, otherwise loaded).
#pragma once

#include <QDomDocument>
#include <QDomElement>
#include <QString>

#include <memory>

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
    // The pixels are mapped through `shared` when given: the channels of one
    // document share one open file.
    ScanImage* readChannel(MIMEFileEntity* channelPart, QFile* file, bool headerOnly,
                           const std::shared_ptr<QFile>& shared = nullptr);
    // Points the image's pixels at the channel part's "ImageData" in the file,
    // mapped through `shared` (an open, readable handle of that file) when given.
    void attachPixels(ScanImage* image, MIMEFileEntity* channelPart, const QString& fileName, bool allowMap,
                      const std::shared_ptr<QFile>& shared = nullptr);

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
