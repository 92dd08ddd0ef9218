// Result pixels as an outside reader sees them: the image is exported as a
// 16-bit TIFF and read back with Python's tifffile.
#pragma once

#include "OutsideReaders.h"
#include "TIFFImageWriter.h"

#include "document/ScanDataItem.h"
#include "document/ScanImage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <vector>

// Carries a document's first channel through a TIFF file and a Python process into plain integers,
// so tests can compare pixels without relying on the program's own reader. If the output is no
// valid JSON, the result is 0 x 0 without values.
struct TiffPixels
{
    int width = 0;
    int height = 0;
    std::vector<int> values; // row-major
    // Widened before multiplying; an index past the end throws, but an x beyond the width lands in
    // a later row.
    int at(int x, int y) const { return values.at(static_cast<std::size_t>(y) * width + x); }
};

inline TiffPixels tiffPixels(const ScanDataItem* document)
{
    // Must live until Python has read the file; the folder is removed on return.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("result.tif"));
    writeTiffScanImage(*document->channelImage(0)->rawImage(), path);
    static const char* const script = R"(
import json, sys, tifffile
a = tifffile.imread(sys.argv[1])
print(json.dumps({"h": int(a.shape[0]), "w": int(a.shape[1]), "v": [int(v) for v in a.ravel()]}))
)";
    const LumistoTest::OutsideResult r = LumistoTest::runOutside(
        QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(script), path});
    const QJsonObject object = QJsonDocument::fromJson(r.out).object();
    TiffPixels pixels;
    pixels.width = object.value(QStringLiteral("w")).toInt();
    pixels.height = object.value(QStringLiteral("h")).toInt();
    for (const QJsonValue& v : object.value(QStringLiteral("v")).toArray())
        pixels.values.push_back(v.toInt());
    return pixels;
}
