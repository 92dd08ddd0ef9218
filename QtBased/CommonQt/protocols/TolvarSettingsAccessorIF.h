// What the protocol pages and the run window ask of a hood imager, which lives
// in the instrument layer above: its application lists, its hardware options
// that the imaging page shows, the user's own applications and, during a run,
// the lens, the epi lamp and the end of the live view. The hood imager's
// settings accessor implements it.
#pragma once

#include "protocols/ImagerSettingsAccessor.h"

#include <QStringList>

class Application;
class QWidget;

class TolvarSettingsAccessorIF : public ImagerSettingsAccessor
{
public:
    using ImagerSettingsAccessor::ImagerSettingsAccessor;
    ~TolvarSettingsAccessorIF() override;

    // "Nucleic Acid Gels", "Protein Gels", "Blots"; a name's index is its group index.
    virtual QStringList applicationGroupNames() const = 0;
    virtual QStringList applicationNames(int groupIndex) const = 0;
    virtual QStringList customApplicationNames() const = 0;
    // A new application owned by the caller: group -1 a custom one; null when
    // it cannot be read.
    virtual Application* application(int groupIndex, int index) const = 0;

    // The white light is a transilluminator rather than a conversion screen.
    virtual bool useWhiteTrans() const = 0;
    // 0 for no filter, 1 or 2 for the slider position that holds it, -1 when
    // the imager has no such filter.
    virtual int filterPosition(int filter) const = 0;

    // Run operations, from the user-interface thread -------------------------

    // Moves the lens to the field width (cm) for the application; a simulated
    // imager only stores it. Failures are the imager's to report.
    virtual void setFieldSize(float width, const Application* application) = 0;
    // Ends the live view of the positioning step.
    virtual void requestContinue() = 0;
    // The epi white lamp on without warming up, or every lamp off at once.
    virtual void setWhiteLightOn(bool on) = 0;
};
