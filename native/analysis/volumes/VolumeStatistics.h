// The pixel statistics of one volume: the sum, count, extremes and spread of
// the raw values inside it, and the sum and count of the ring of pixels that
// touch it from outside (its local background). Works on the raw 16-bit
// values through a read claim the caller holds for a whole pass over many
// volumes. Sums are exact 64-bit integers.
#pragma once

namespace OstrelNative {

class RawImageConstClaim;
class Volume;

// Measures the volume on the claimed image and marks its statistics valid.
// Pixels of the volume outside the image are not counted. Throws
// OstrelNative::Exception when the volume's mask cannot be built.
void measureVolume(Volume& volume, const RawImageConstClaim& claim);

} // namespace OstrelNative
