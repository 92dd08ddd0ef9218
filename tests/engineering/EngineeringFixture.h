// The main window with documents made in memory, the way the engineering
// tools meet them: open, unsaved and registered, one window each.
#pragma once

#include "ShownMainWindow.h"

#include "app/DocumentWindow.h"
#include "document/ScanDataItem.h"
#include "document/ScanImage.h"
#include "document/UndoStack.h"
#include "image/RawImage.h"

#include <QApplication>
#include <QMdiArea>

#include <functional>
#include <vector>

struct EngineeringWindow : ShownMainWindow
{
    // A width x height document whose pixel (x, y) is value(x, y); it becomes the active one.
    ScanDataItem* open(const QString& name, int width, int height, const std::function<uint16_t(int, int)>& value,
                       uint16_t maxValue = 65535)
    {
        ScanImage* image = ScanImage::newScanImage(width, height, maxValue, true);
        {
            OstrelNative::RawImageClaim claim(image->rawImage());
            for (int y = 0; y < height; ++y) {
                uint16_t* row = claim.row(y);
                for (int x = 0; x < width; ++x)
                    row[x] = value(x, y);
            }
        }
        auto* document = new ScanDataItem(name);
        document->addChannel(image);
        window.createDocumentWindow(document, false, true);
        activate(document);
        return document;
    }

    ScanDataItem* openFlat(const QString& name, int width, int height, uint16_t value)
    {
        return open(name, width, height, [value](int, int) { return value; });
    }

    void activate(ScanDataItem* document)
    {
        window.findDocumentWindow(document);
        QApplication::processEvents();
    }

    // The newest document window's document, or null.
    ScanDataItem* newestDocument() const
    {
        const QList<DocumentWindow*> windows = window.documentWindows();
        return windows.isEmpty() ? nullptr : windows.last()->document();
    }

    int documentCount() const { return window.documentWindows().size(); }
};

inline std::vector<uint16_t> pixelsOf(const ScanDataItem* document)
{
    const OstrelNative::RawImage& image = *document->channelImage(0)->rawImage();
    OstrelNative::RawImageConstClaim claim(image);
    return std::vector<uint16_t>(claim.data(), claim.data() + claim.pixelCount());
}

// The top-level widgets of a kind, newest last.
template <class T>
QList<T*> topLevels()
{
    QList<T*> found;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* typed = qobject_cast<T*>(widget))
            found.append(typed);
    }
    return found;
}
