/*
 * Compares the display switches of a document, turns the overlays back on and stores the switches
 * as one XML element. writeXml and readXml are linked only by the element names, and reading
 * changes just the fields it finds.
 */
#include "document/DisplaySettings.h"

#include "settings/XmlHelpers.h"

// A field added to the class has to be added here as well, or two records that differ only in it
// count as equal.
bool DisplaySettings::operator==(const DisplaySettings& o) const
{
    return showAnnotations == o.showAnnotations && showLaneFrame == o.showLaneFrame && showLanes == o.showLanes &&
           showBands == o.showBands && showLaneLabels == o.showLaneLabels &&
           showBandsAttributes == o.showBandsAttributes && bandsAttributes == o.bandsAttributes &&
           selectedLaneAttr == o.selectedLaneAttr && showMWLegend == o.showMWLegend &&
           showVolumes == o.showVolumes && showVolumesLabel == o.showVolumesLabel;
}

void DisplaySettings::resetAnalysisFlags()
{
    showAnnotations = true;
    showLaneFrame = true;
    showLanes = true;
    showBands = true;
    showLaneLabels = true;
    showBandsAttributes = true;
    showMWLegend = true;
    showVolumes = true;
    showVolumesLabel = true;
}

void DisplaySettings::writeXml(QDomDocument& doc, QDomElement& parent) const
{
    // The names here and below must stay equal to those in readXml; a name changed on one side
    // only makes that setting keep its previous value on reading.
    QDomElement e = doc.createElement("DisplaySettings");
    parent.appendChild(e);
    xmlWriteBool(doc, e, "showAnnotations", showAnnotations);
    xmlWriteBool(doc, e, "showLaneFrame", showLaneFrame);
    xmlWriteBool(doc, e, "showLanes", showLanes);
    xmlWriteBool(doc, e, "showBands", showBands);
    xmlWriteBool(doc, e, "showLaneLabels", showLaneLabels);
    xmlWriteBool(doc, e, "showBandsAttributes", showBandsAttributes);
    // The cast leaves an index of 0 or more unchanged, so 3 is written as 3.
    xmlWriteUInt(doc, e, "bandsAttributes", static_cast<quint32>(bandsAttributes));
    xmlWriteBool(doc, e, "selectedLaneAttr", selectedLaneAttr);
    xmlWriteBool(doc, e, "showMWLegend", showMWLegend);
    xmlWriteBool(doc, e, "showVolumes", showVolumes);
    xmlWriteBool(doc, e, "showVolumesLabel", showVolumesLabel);
}

void DisplaySettings::readXml(const QDomElement& parent)
{
    const QDomElement e = parent.firstChildElement("DisplaySettings");
    // Without the element the record stays entirely as it was, so a caller that wants defaults
    // must start from a new record.
    if (e.isNull())
        return;
    // The results of the readers are ignored because a missing field is no error.
    xmlReadBool(e, "showAnnotations", &showAnnotations);
    xmlReadBool(e, "showLaneFrame", &showLaneFrame);
    xmlReadBool(e, "showLanes", &showLanes);
    xmlReadBool(e, "showBands", &showBands);
    xmlReadBool(e, "showLaneLabels", &showLaneLabels);
    xmlReadBool(e, "showBandsAttributes", &showBandsAttributes);
    xmlReadInt(e, "bandsAttributes", &bandsAttributes);
    xmlReadBool(e, "selectedLaneAttr", &selectedLaneAttr);
    xmlReadBool(e, "showMWLegend", &showMWLegend);
    xmlReadBool(e, "showVolumes", &showVolumes);
    xmlReadBool(e, "showVolumesLabel", &showVolumesLabel);
}
