// The lane-and-band analysis part of a scan document: lane frames with their
// corners, rails, standard and lanes, each lane with its centre line and
// bands, and the quantity settings. Only what cannot be recomputed is stored;
// frames read back are recalculated from the document's image.
#pragma once

#include <QDomDocument>
#include <QDomElement>

#include <memory>

namespace OstrelNative {
class Band;
class Lane;
class LaneFrame;
} // namespace OstrelNative

class LaneAndBandManager;
class ScanDataItem;

class LaneAndBandXml
{
public:
    LaneAndBandXml(ScanDataItem* document, LaneAndBandManager* manager);

    // Appends "lane_and_band_analysis" and "quantity_setting" to "root".
    void write(QDomDocument& xml) const;
    // Adds the frames of the XML to the manager with new ids.
    void read(const QDomDocument& xml);

private:
    void writeLaneFrame(QDomDocument& xml, QDomElement element, const OstrelNative::LaneFrame& frame) const;
    void writeLane(QDomDocument& xml, QDomElement element, const OstrelNative::Lane& lane) const;
    void writeBand(QDomElement element, const OstrelNative::Band& band) const;
    std::unique_ptr<OstrelNative::LaneFrame> readLaneFrame(const QDomElement& element);
    std::unique_ptr<OstrelNative::Lane> readLane(const QDomElement& element, const OstrelNative::LaneFrame& frame);
    std::unique_ptr<OstrelNative::Band> readBand(const QDomElement& element, const OstrelNative::Lane& lane);

    ScanDataItem* mDocument;
    LaneAndBandManager* mManager;
};
