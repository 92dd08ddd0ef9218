/*
 * Stores the lane frames with their lanes and bands, and the quantity settings, in a scan's XML
 * and rebuilds them from it. Writing goes down from frame to lane to band with one method for each
 * level, and reading follows the same levels. There each object gets its id from the manager and
 * its geometry before its children are read, and a frame is recalculated before the manager
 * receives it. Frames and lanes keep their values in child elements, bands in attributes, and the
 * names must match on both sides.
 */
#include "LaneAndBandXml.h"

#include "document/LaneAndBandManager.h"
#include "model/Band.h"
#include "model/Lane.h"
#include "model/LaneFrame.h"
#include "settings/XmlHelpers.h"

#include <QLocale>

#include <cmath>
#include <limits>

using OstrelNative::Band;
using OstrelNative::Lane;
using OstrelNative::LaneFrame;

namespace {

QString g16(double value)
{
    return QLocale::c().toString(value, 'g', 16);
}

QString flagText(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

double attributeDouble(const QDomElement& element, const char* name)
{
    bool ok = false;
    const double value = element.attribute(QLatin1String(name)).toDouble(&ok);
    // A missing or unreadable number, an infinity and a NaN all read as 0, so none of them can get
    // into the band positions.
    return ok && std::isfinite(value) ? value : 0.0;
}

bool attributeFlag(const QDomElement& element, const char* name)
{
    // Any whole number but 0 means on. A missing attribute or a word such as "true" does not
    // convert, gives 0 and so means off.
    return element.attribute(QLatin1String(name)).toLongLong() != 0;
}

int32_t toInt32(qint64 value)
{
    // Limits the value instead of wrapping it: 3000000000 becomes 2147483647, where a plain cast
    // would give a negative number.
    return static_cast<int32_t>(std::max<qint64>(std::numeric_limits<int32_t>::min(),
                                                  std::min<qint64>(value, std::numeric_limits<int32_t>::max())));
}

float toFloat(double value)
{
    // A double beyond the float range must not be cast, as the result is undefined. NaN fails the
    // comparison as well, so both become 0.
    return std::fabs(value) <= double(std::numeric_limits<float>::max()) ? float(value) : 0.0f;
}

template <typename Visit>
void forEachChildElement(const QDomElement& parent, Visit visit)
{
    // Text and comments between elements are skipped. A null parent, which firstChildElement
    // returns for a missing group, has no children, so callers need no check of their own.
    for (QDomNode node = parent.firstChild(); !node.isNull(); node = node.nextSibling()) {
        if (node.isElement())
            visit(node.toElement());
    }
}

} // namespace

LaneAndBandXml::LaneAndBandXml(ScanDataItem* document, LaneAndBandManager* manager)
    : mDocument(document)
    , mManager(manager)
{
}

// ---- writing ---------------------------------------------------------------

void LaneAndBandXml::write(QDomDocument& xml) const
{
    // The document must already have its root element: the frames go into one block below it and
    // the quantity settings stand beside that block.
    QDomElement root = xml.documentElement();
    QDomElement analysis = xml.createElement(QStringLiteral("lane_and_band_analysis"));
    root.appendChild(analysis);
    for (int i = 0; i < mManager->laneFrameCount(); ++i) {
        QDomElement element = xml.createElement(QStringLiteral("lane_frame"));
        analysis.appendChild(element);
        writeLaneFrame(xml, element, *mManager->laneFrame(i));
    }
    RegressionSettings settings;
    settings.method = mManager->quantityMethod();
    settings.forceThroughOrigin = mManager->quantityThroughOrigin();
    settings.units = mManager->quantityUnits();
    xmlWriteRegressionSettings(xml, root, "quantity_setting", settings);
}

void LaneAndBandXml::writeLaneFrame(QDomDocument& xml, QDomElement element, const LaneFrame& frame) const
{
    xmlWritePointFloat(xml, element, "top_left", frame.topLeft());
    xmlWritePointFloat(xml, element, "top_right", frame.topRight());
    xmlWritePointFloat(xml, element, "bottom_left", frame.bottomLeft());
    xmlWritePointFloat(xml, element, "bottom_right", frame.bottomRight());
    xmlWriteRelSpline(xml, element, "top_rel_spline", frame.topRailPoints());
    xmlWriteRelSpline(xml, element, "bottom_rel_spline", frame.bottomRailPoints());
    xmlWriteDouble(xml, element, "lane_spacing", double(frame.laneGap()));
    xmlWriteStandard(xml, element, "standard", frame.standard());
    xmlWriteInt64(xml, element, "regression_method", frame.regressionMethod());
    // This element holds the frame's flags. It is not the "band_detection_mode" that readLaneFrame
    // also looks for on a frame.
    xmlWriteUInt(xml, element, "detection_mode", frame.flags());
    // A frame without lanes gets no "lanes" element, which the reader takes as an empty list.
    // writeLane does the same with bands.
    if (frame.lanes().empty())
        return;
    QDomElement lanes = xml.createElement(QStringLiteral("lanes"));
    element.appendChild(lanes);
    for (const auto& lane : frame.lanes()) {
        QDomElement laneElement = xml.createElement(QStringLiteral("lane"));
        lanes.appendChild(laneElement);
        writeLane(xml, laneElement, *lane);
    }
}

void LaneAndBandXml::writeLane(QDomDocument& xml, QDomElement element, const Lane& lane) const
{
    xmlWriteWString(xml, element, "label", lane.label());
    xmlWriteDouble(xml, element, "top_anchor", lane.topPosition());
    xmlWriteDouble(xml, element, "bottom_anchor", lane.bottomPosition());
    xmlWriteRelSpline(xml, element, "rel_spline", lane.centreLinePoints());
    xmlWriteInt64(xml, element, "lane_width", lane.width());
    xmlWriteBool(xml, element, "std_lane", lane.isStandardLane());
    xmlWriteInt64(xml, element, "band_detection_mode", lane.bandDetectionMode());
    xmlWriteDouble(xml, element, "band_sensitivity", double(lane.bandSensitivity()));
    xmlWriteInt64(xml, element, "background_subtraction", lane.backgroundSubtraction());
    if (lane.bands().empty())
        return;
    QDomElement bands = xml.createElement(QStringLiteral("bands"));
    element.appendChild(bands);
    for (const auto& band : lane.bands()) {
        QDomElement bandElement = xml.createElement(QStringLiteral("band"));
        bands.appendChild(bandElement);
        writeBand(bandElement, *band);
    }
}

void LaneAndBandXml::writeBand(QDomElement element, const Band& band) const
{
    element.setAttribute(QStringLiteral("rel_first"), g16(band.topPosition()));
    element.setAttribute(QStringLiteral("rel_peak"), g16(band.peakPosition()));
    element.setAttribute(QStringLiteral("rel_last"), g16(band.bottomPosition()));
    element.setAttribute(QStringLiteral("angle"), g16(band.angle()));
    element.setAttribute(QStringLiteral("label"), QString::fromStdWString(band.label()));
    element.setAttribute(QStringLiteral("std_band"), flagText(band.isStandardBand()));
    element.setAttribute(QStringLiteral("ref_band"), flagText(band.isReferenceBand()));
    // readBand looks these two attributes up under exactly this spelling, so a change on one side
    // alone would lose the values in existing files.
    element.setAttribute(QStringLiteral("quantiy_standard_band"), flagText(band.isQuantityStandard()));
    // Only a quantity standard's own value is stored; for other bands 0 is written in place of
    // their quantity.
    element.setAttribute(QStringLiteral("quantiy_standard_value"),
                         g16(band.isQuantityStandard() ? band.quantity() : 0.0));
}

// ---- reading ---------------------------------------------------------------

void LaneAndBandXml::read(const QDomDocument& xml)
{
    const QDomElement root = xml.documentElement();
    // Frames are added to those the manager already has, as nothing is cleared here. Each child
    // element is read as a frame whatever its tag, and a file without the block adds none.
    forEachChildElement(root.firstChildElement(QStringLiteral("lane_and_band_analysis")),
                        [&](const QDomElement& element) {
                            // The local frame is destroyed at the end of this visit, so it is
                            // handed over complete, with lanes, bands and recalculated values.
                            const std::unique_ptr<LaneFrame> frame = readLaneFrame(element);
                            mManager->mAddLaneFrame(*frame);
                        });
    RegressionSettings settings;
    // Without readable settings in the file the manager keeps the ones it has.
    if (xmlReadRegressionSettings(root, "quantity_setting", &settings))
        mManager->setQuantitySettings(settings.method, settings.forceThroughOrigin, settings.units);
}

std::unique_ptr<LaneFrame> LaneAndBandXml::readLaneFrame(const QDomElement& element)
{
    // Starts from an empty rectangle; each value below replaces the frame's own only when its
    // element can be read.
    auto frame = std::make_unique<LaneFrame>(OstrelNative::RectF());
    frame->setId(mManager->nextLaneFrameId());

    OstrelNative::FloatPoint corner;
    if (xmlReadPointFloat(element, "top_left", &corner))
        frame->setTopLeft(corner);
    if (xmlReadPointFloat(element, "top_right", &corner))
        frame->setTopRight(corner);
    if (xmlReadPointFloat(element, "bottom_left", &corner))
        frame->setBottomLeft(corner);
    if (xmlReadPointFloat(element, "bottom_right", &corner))
        frame->setBottomRight(corner);
    // The list starts with the frame's current points, taken after the corners are set.
    OstrelNative::ControlPointList rail = frame->topRailPoints();
    if (xmlReadRelSpline(element, "top_rel_spline", &rail))
        frame->setTopRailPoints(rail);
    rail = frame->bottomRailPoints();
    if (xmlReadRelSpline(element, "bottom_rel_spline", &rail))
        frame->setBottomRailPoints(rail);
    double number = 0.0;
    if (xmlReadDouble(element, "lane_spacing", &number))
        frame->setLaneGap(toFloat(number));

    // Files of an older layout kept the band detection setting per frame.
    qint64 frameMode = 0;
    double frameSensitivity = 0.0;
    // Only read here, because the lanes it applies to do not exist yet. The sensitivity is looked
    // for only along with the mode and stays 0 when it is missing.
    const bool frameWide = xmlReadInt64(element, "band_detection_mode", &frameMode);
    if (frameWide)
        xmlReadDouble(element, "band_sensitivity", &frameSensitivity);

    OstrelNative::Standard standard = frame->standard();
    if (xmlReadStandard(element, "standard", &standard))
        frame->setStandard(standard);
    // Read as a signed number: method -1 ("none") must come back as -1.
    qint64 method = 0;
    // Methods from 4 upwards and numbers below the 32-bit range fall back to 0, so 7 becomes 0,
    // while -1 passes unchanged. The range is tested before the cast, which would otherwise cut
    // the number off.
    if (xmlReadInt64(element, "regression_method", &method))
        frame->setRegressionMethod(method >= 4 || method < std::numeric_limits<int32_t>::min() ? 0 : int32_t(method));
    int flags = 0;
    // The flags are 16 bits wide, so higher bits are dropped: 0x10003 becomes 3.
    if (xmlReadInt(element, "detection_mode", &flags))
        frame->setFlags(static_cast<uint16_t>(flags & 0xFFFF));
    // The rails are updated once the corners and rail points are in, and before the lanes are
    // read, since each lane works out its geometry from this frame.
    frame->updateBottomRail();
    frame->updateTopRail();

    const OstrelNative::Standard frameStandard = frame->standard();
    forEachChildElement(element.firstChildElement(QStringLiteral("lanes")), [&](const QDomElement& laneElement) {
        // The lane comes back with its bands, so the standard reaches them before the lane joins
        // the frame. Lanes keep the order of the file.
        std::unique_ptr<Lane> lane = readLane(laneElement, *frame);
        // The bands take their values from the frame's standard, but a label
        // the file holds is one a user typed on the band (or the standard's
        // own as it was written): it stays, so a reopened scan shows what was
        // saved.
        if (lane->isStandardLane() && frameStandard.isDefined())
            lane->reapplyStandard(frameStandard, frameStandard);
        frame->lanes().push_back(std::move(lane));
    });
    if (frameWide) {
        // Applied after the lanes are read, so the frame's setting replaces whatever a lane
        // element said for itself.
        for (const auto& lane : frame->lanes()) {
            lane->setBandDetectionMode(toInt32(frameMode));
            lane->setBandSensitivity(toFloat(frameSensitivity));
        }
    }
    // Comes last because the standard, the method, the lanes and their detection settings must all
    // be in place by then.
    mManager->recalculateFrame(*frame, false);
    return frame;
}

std::unique_ptr<Lane> LaneAndBandXml::readLane(const QDomElement& element, const LaneFrame& frame)
{
    double top = 0.0, bottom = 0.0;
    qint64 width = 0;
    // The results are not checked: a missing anchor or width leaves the 0 set above, and the lane
    // is still created.
    xmlReadDouble(element, "top_anchor", &top);
    xmlReadDouble(element, "bottom_anchor", &bottom);
    xmlReadInt64(element, "lane_width", &width);
    auto lane = std::make_unique<Lane>(mManager->nextLaneId(), top, bottom, toInt32(width), frame);

    std::wstring label;
    if (xmlReadWString(element, "label", &label))
        lane->setLabel(label);
    bool standardLane = false;
    if (xmlReadBool(element, "std_lane", &standardLane))
        lane->setStandardLane(standardLane);
    OstrelNative::ControlPointList centre = lane->centreLinePoints();
    if (xmlReadRelSpline(element, "rel_spline", &centre))
        lane->setCentreLinePoints(centre);
    qint64 value = 0;
    // When this is missing the lane keeps the mode it was constructed with; the sensitivity below
    // is treated alike.
    if (xmlReadInt64(element, "band_detection_mode", &value))
        lane->setBandDetectionMode(toInt32(value));
    double sensitivity = 0.0;
    if (xmlReadDouble(element, "band_sensitivity", &sensitivity))
        lane->setBandSensitivity(toFloat(sensitivity));
    // The variable may still hold the detection mode, so it is set again. A file without this
    // element gives the lane 10, not the value from its constructor.
    value = 10;
    xmlReadInt64(element, "background_subtraction", &value);
    lane->setBackgroundSubtraction(toInt32(value));
    // Must follow the anchors, width and centre line and come before the bands, each of which is
    // constructed from this lane.
    lane->updateGeometry(&frame);

    forEachChildElement(element.firstChildElement(QStringLiteral("bands")), [&](const QDomElement& bandElement) {
        lane->bands().push_back(readBand(bandElement, *lane));
    });
    return lane;
}

std::unique_ptr<Band> LaneAndBandXml::readBand(const QDomElement& element, const Lane& lane)
{
    // A missing position becomes 0 and does not drop the band.
    auto band = std::make_unique<Band>(mManager->nextBandId(), attributeDouble(element, "rel_first"),
                                       attributeDouble(element, "rel_peak"), attributeDouble(element, "rel_last"),
                                       lane);
    // The angle and the two quantity attributes are set only when present, so without them the
    // band keeps its initial values. The label and the other two flags are always set, so a
    // missing one gives an empty label or a cleared flag.
    if (!element.attribute(QStringLiteral("angle")).isEmpty())
        band->setAngle(attributeDouble(element, "angle"));
    band->setLabel(element.attribute(QStringLiteral("label")).toStdWString());
    band->setStandardBand(attributeFlag(element, "std_band"));
    band->setReferenceBand(attributeFlag(element, "ref_band"));
    if (!element.attribute(QStringLiteral("quantiy_standard_band")).isEmpty())
        band->setQuantityStandard(attributeFlag(element, "quantiy_standard_band"));
    if (!element.attribute(QStringLiteral("quantiy_standard_value")).isEmpty())
        band->setQuantity(attributeDouble(element, "quantiy_standard_value"));
    return band;
}
