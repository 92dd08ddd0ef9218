// Band objects found from intensity peaks: down every column of the
// background-subtracted gel region the profile band finder looks for bands,
// and each band's peak is measured sideways along its row down to 30% of the
// local maximum. Neighbouring columns that see the same band each add their
// own rectangle.
#pragma once

#include "model/Geometry.h"

#include <cstdint>
#include <vector>

namespace OstrelNative {
class RawImage;
}

class CDovraBasedObjectFinder
{
public:
    using ObjectList = std::vector<OstrelNative::PixelRect>;

    CDovraBasedObjectFinder();
    virtual ~CDovraBasedObjectFinder();

    // Fills the list (which the caller has emptied); true when it holds an object.
    bool findObjects(const OstrelNative::PixelRect& gelRect, const OstrelNative::RawImage& image, ObjectList& objects);
    // 65542.75 times the upper median to the power -0.5994.
    static double calibrateSensitivity(const OstrelNative::RawImage& image);
    // The objects of an already prepared region, in region coordinates.
    void findInRegion(const OstrelNative::RawImage& region, ObjectList& objects) const;

    bool calculateSensitivity = false;
    double sensitivity = 1000.0;
    int32_t sizeScale = 15;
    double noiseFilter = 5.0;
    double shoulder = 1.0;
};
