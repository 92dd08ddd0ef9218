// Turns a document's volumes into numbers: measures each volume whose
// statistics are not valid, then recomputes for all of them the global
// background, the adjusted volumes, the quantities read from the quantity
// standard curve, the relative quantities and the numbering the labels use.
// Lives for one recalculation of the volume manager.
#pragma once

class VolumeManager;

namespace OstrelNative {
class RawImage;
class RawImageConstClaim;
class Volume;
}

class VolumeCalculations
{
public:
    VolumeCalculations() = default;
    virtual ~VolumeCalculations();

    // Without an image nothing is measured; the rest still runs.
    void calculate(VolumeManager& manager, const OstrelNative::RawImage* image);
    void measureVolumes(VolumeManager& manager, const OstrelNative::RawImage& image);
    void measureVolume(OstrelNative::Volume& volume, const OstrelNative::RawImageConstClaim& claim);
    void computeGlobalBackground(VolumeManager& manager);
    void computeQuantities(VolumeManager& manager);
    void numberVolumes(VolumeManager& manager);
};
