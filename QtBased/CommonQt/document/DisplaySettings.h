// What the views of one scan document draw over the image: annotations, the
// lane frame, lanes, bands, labels, band attributes, the molecular-weight
// legend and volumes. A plain record; the scene items, the lane profile and
// the report read it, and the scan file stores it in the document header.
#pragma once

#include <QDomDocument>
#include <QDomElement>

#include <cstdint>

class DisplaySettings
{
public:
    DisplaySettings() = default;
    DisplaySettings(const DisplaySettings&) = default;
    DisplaySettings& operator=(const DisplaySettings&) = default;
    virtual ~DisplaySettings() = default;

    bool operator==(const DisplaySettings& other) const;
    bool operator!=(const DisplaySettings& other) const { return !(*this == other); }

    // Shows every analysis overlay again; the chosen band attribute and
    // whether it is drawn for the selected lane only are kept.
    void resetAnalysisFlags();

    // Appends the element "DisplaySettings" to the parent.
    void writeXml(QDomDocument& doc, QDomElement& parent) const;
    // Reads the parent's first "DisplaySettings" child; fields it does not
    // hold keep their values.
    void readXml(const QDomElement& parent);

    bool showAnnotations = true;
    bool showLaneFrame = true;
    bool showLanes = true;
    bool showBands = true;
    bool showLaneLabels = true;
    bool showBandsAttributes = true;
    // The index chosen in the attribute list of the display-options dialog.
    int32_t bandsAttributes = 0;
    // True: the band attribute is drawn for the selected lane only.
    bool selectedLaneAttr = true;
    bool showMWLegend = true;
    bool showVolumes = true;
    bool showVolumesLabel = true;
};
