#include "imagers/CameraReadout.h"

#include "cameras/Camera.h"

#include <cstdint>

void selectFastestReadout(OstrelNative::Camera& camera)
{
    int16_t best = 0;
    uint64_t bestRate = 0;
    for (int16_t index = 0; index < camera.speedCount(); ++index) {
        camera.setSpeed(index);
        const uint64_t rate = static_cast<uint32_t>(camera.readoutRate());
        if (rate > bestRate) {
            bestRate = rate;
            best = index;
        }
    }
    camera.setSpeed(best);
}
