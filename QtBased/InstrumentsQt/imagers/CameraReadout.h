// The readout speed the imagers choose for their camera.
#pragma once

namespace OstrelNative {
class Camera;
}

// Leaves the camera at its fastest readout; the first of equal rates wins and
// index 0 stays when no rate is above zero. Rates are compared whole and
// unsigned, so a rate above 32767 is not taken for a negative one.
void selectFastestReadout(OstrelNative::Camera& camera);
