// Documents and pictures that once crashed the readers or held them for
// minutes, built here so that the tests and the fuzz seed corpus share them.
// Each writes one file into the folder and answers its path.
#pragma once

#include "PngBytes.h"
#include "ScanDataItemIO.h"
#include "ScanImageIO.h"
#include "ScanFileFixtures.h"
#include "document/AnnotationData.h"
#include "document/AnnotationManager.h"
#include "document/ScanAttribute.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QTransform>

#include <vector>

namespace Hostile {

inline QString saved(ScanDataItem& document, const QString& folder)
{
    writeScanFileAs(&document, folder, false);
    return document.filePath();
}

// A valid document with two text annotations: the first has the given
// transform, the second ("Lane 2") none.
inline QString annotatedDocument(const QString& folder, const QString& name, const QTransform& transform)
{
    auto document = oneChannelDocument();
    document->setName(name);
    AnnotationData text(0);
    text.setText(QStringLiteral("Lane 1"));
    text.setTransform(transform);
    document->annotationManager()->mUpdateAnnotation(text);
    AnnotationData plain(1);
    plain.setText(QStringLiteral("Lane 2"));
    document->annotationManager()->mUpdateAnnotation(plain);
    return saved(*document, folder);
}

// A valid document whose channel's image header is then made not well-formed
// XML, keeping every length in the file as it was.
inline QString brokenImageHeaderDocument(const QString& folder)
{
    auto document = oneChannelDocument();
    document->setName(QStringLiteral("broken_header"));
    const QString path = saved(*document, folder);
    QByteArray bytes = fileBytes(path);
    const int at = bytes.indexOf("<size_pix ");
    if (at >= 0)
        bytes[at + 9] = '<';
    writeFileBytes(path, bytes);
    return path;
}

inline QString manyChannelDocument(const QString& folder, int channels)
{
    auto document = std::make_unique<ScanDataItem>(QStringLiteral("channels_%1").arg(channels));
    for (int i = 0; i < channels; ++i)
        document->addChannel(patternImage(2, 1, static_cast<uint16_t>(i)));
    return saved(*document, folder);
}

// `count` acquisition attributes with short distinct names, then `repeats`
// more that repeat the first names with new values.
inline std::vector<ScanAttribute> manyAttributes(int count, int repeats = 0)
{
    std::vector<ScanAttribute> list;
    list.reserve(static_cast<std::size_t>(count + repeats));
    for (int i = 0; i < count + repeats; ++i) {
        ScanAttribute a;
        a.key = QStringLiteral("a");
        a.displayName = QStringLiteral("n%1").arg(i < count ? i : i - count);
        a.type = 0;
        a.value = QString::number(i);
        list.push_back(a);
    }
    return list;
}

inline QString manyAttributeDocument(const QString& folder, int count, int repeats = 0)
{
    auto document = oneChannelDocument(2, 1);
    document->setName(QStringLiteral("attributes_%1").arg(count));
    document->channelImage(0)->setAttributes(manyAttributes(count, repeats));
    return saved(*document, folder);
}

// A few hundred bytes of PNG whose header names a width × height picture.
inline QString oversizedPng(const QString& folder, quint32 width, quint32 height)
{
    QImage small(8, 8, QImage::Format_Grayscale8);
    small.fill(7);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    small.save(&buffer, "PNG");
    // The IHDR chunk: length (8), type (12), width (16), height (20), ..., CRC (29).
    auto put = [&bytes](int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = char((v >> (24 - 8 * i)) & 0xff);
    };
    put(16, width);
    put(20, height);
    put(29, PngBytes::crc32(bytes.mid(12, 17)));
    const QString path = QDir(folder).filePath(QStringLiteral("oversized.png"));
    writeFileBytes(path, bytes);
    return path;
}

} // namespace Hostile
