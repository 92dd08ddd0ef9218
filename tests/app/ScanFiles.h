// Scan files of a small synthetic gel, written by the program's own writer.
#pragma once

#include "SyntheticGel.h"

#include "ScanDataItemIO.h"
#include "document/ScanDataItem.h"
#include "document/ScanImage.h"

#include <QDir>

#include <memory>

// Writes a one-channel scan of the gel `options` describes, `widthMm` x
// `heightMm` in size, as folder/name.scn and returns its path.
inline QString writeGelScan(const QString& folder, const QString& name, const LumistoTest::SyntheticGelOptions& options,
                            float widthMm, float heightMm)
{
    const LumistoTest::SyntheticGel gel = LumistoTest::makeSyntheticGel(options);
    auto document = std::make_unique<ScanDataItem>(name);
    ScanImage* image = ScanImage::newScanImage(gel.image->width(), gel.image->height(), gel.image->maxValue(), true);
    image->rawImage()->copyPixels(*gel.image);
    image->setSizeMm(widthMm, heightMm);
    document->addChannel(image);
    writeScanFileAs(document.get(), folder, false);
    return QDir(folder).filePath(name + QStringLiteral(".scn"));
}

// A small gel of 200 x 150 pixels, 100 x 75 mm.
inline QString writeGelScan(const QString& folder, const QString& name)
{
    LumistoTest::SyntheticGelOptions options;
    options.width = 200;
    options.height = 150;
    return writeGelScan(folder, name, options, 100.0f, 75.0f);
}
