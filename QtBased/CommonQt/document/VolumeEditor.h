// What the document's volume commands ask of the controller that keeps a
// document's volumes and their scene items in step. The controller sits above
// the items it builds, so the model reaches it only through this interface.
#pragma once

namespace OstrelNative {
class Volume;
}

class VolumeEditor
{
public:
    virtual ~VolumeEditor() = default;

    // Each writes the manager first and then the items of every scene.
    virtual void insertVolume(const OstrelNative::Volume& volume) = 0;
    virtual void removeVolume(const OstrelNative::Volume& volume) = 0;
    virtual void updateVolume(const OstrelNative::Volume& volume) = 0;
};
