// Scan files of a small synthetic gel, written by the program's own writer.
#pragma once

#include "SyntheticGel.h"

#include "ScanDataItemIO.h"
#include "document/ScanDataItem.h"
#include "document/ScanImage.h"

#include <QDir>

#include <memory>

// Writes a one-channel scan as folder/name.scn and returns its path.
inline QString writeGelScan(const QString& folder, const QString& name)
{
    LumistoTest::SyntheticGelOptions options;
    options.width = 200;
    options.height = 150;
    const LumistoTest::SyntheticGel gel = LumistoTest::makeSyntheticGel(options);
    auto document = std::make_unique<ScanDataItem>(name);
    ScanImage* image = ScanImage::newScanImage(gel.image->width(), gel.image->height(), gel.image->maxValue(), true);
    image->rawImage()->copyPixels(*gel.image);
    image->setSizeMm(100.0f, 75.0f);
    document->addChannel(image);
    writeScanFileAs(document.get(), folder, false);
    return QDir(folder).filePath(name + QStringLiteral(".scn"));
}
