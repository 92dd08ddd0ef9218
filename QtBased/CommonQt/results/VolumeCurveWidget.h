// The volume quantity curve of a document: its standard volumes against
// their adjusted volumes, the volume quantity regression, and the quantities
// read off it for the unknown volumes.
#pragma once

#include "results/StandardCurveWidget.h"

#include <QPointer>

class VolumeManager;

class VolumeCurveWidget : public StandardCurveWidget
{
    Q_OBJECT

public:
    VolumeCurveWidget(ApplicationWindow* applicationWindow, StandardCurveWindow* window);
    ~VolumeCurveWidget() override;

public slots:
    void onActiveDocumentChanged(DocumentWindow* current, DocumentWindow* previous) override;
    void onVolumeModified(int id);

private:
    QPointer<VolumeManager> mManager;
};
