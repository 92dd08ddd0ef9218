/*
 * Builds scan documents with lanes, bands, a volume, an annotation and protocol settings, saves
 * them and checks that reading gives the same analysis. analysedDocument() is the common starting
 * point, and addFrame() gives it one frame whose first lane is a standard lane. Some tests compare
 * the reopened document with the saved one or list the container's parts with a separate parser;
 * one works on the lane and band XML directly. The last two follow the labels on a standard lane's
 * bands, which come from the frame's standard unless someone typed over them.
 */
#include "ContainerParser.h"
#include "LaneAndBandXml.h"
#include "ScanDataItemIO.h"
#include "ScanFileFixtures.h"
#include "controllers/LaneAndBandController.h"
#include "document/AnnotationData.h"
#include "document/AnnotationManager.h"
#include "document/LaneAndBandManager.h"
#include "document/VolumeManager.h"
#include "model/Band.h"
#include "model/Lane.h"
#include "model/LaneFrame.h"
#include "protocols/ProtocolSettings.h"
#include "settings/XmlHelpers.h"
#include "volumes/Volume.h"

#include <QJsonArray>
#include <QTemporaryDir>

namespace {

using OstrelNative::Band;
using OstrelNative::Lane;
using OstrelNative::LaneFrame;

// Three falling values, each labelled with its own number. Later tests build it anew and expect it
// to count as the same standard.
OstrelNative::Standard ladder()
{
    OstrelNative::Standard standard(L"Ladder", 1, 1);
    for (float v : {250.f, 100.f, 50.f})
        standard.addValue({std::to_wstring(int(v)), v, false});
    return standard;
}

// One frame of three lanes on the document's first channel; the middle lane
// holds two bands, the first lane is a standard lane.
void addFrame(ScanDataItem& document)
{
    LaneAndBandManager* manager = document.laneAndBandManager();
    // The frame leaves a sixteenth of the image free on each side: for 128 by 96 it runs from (8,
    // 6) to (120, 90). Floats hold these numbers exactly, so the corners can be compared for
    // equality after reading.
    const float w = float(document.channelImage(0)->width()), h = float(document.channelImage(0)->height());
    LaneFrame frame(OstrelNative::RectF(0.0625f * w, 0.0625f * h, 0.9375f * w, 0.9375f * h));
    frame.setId(manager->nextLaneFrameId());
    frame.setStandard(ladder());
    // -1 has to come back unchanged, unlike the out-of-range 7 in LayoutAndReadingRules, which
    // reads as 0.
    frame.setRegressionMethod(-1);
    frame.setFlags(LaneFrame::LanesDetected | LaneFrame::BandsAdjusted);
    frame.setLaneGap(0.25f);
    for (int i = 0; i < 3; ++i) {
        // The lanes lie at 0.2, 0.5 and 0.8, with the same position at the top and the bottom.
        Lane* lane = frame.addLane(manager->nextLaneId(), 0.2 + 0.3 * i, 0.2 + 0.3 * i, 12);
        lane->setLabel(L"L" + std::to_wstring(i));
        lane->setStandardLane(i == 0);
        // The settings differ from lane to lane (modes 0, 1, 2 and sensitivities 0.5, 1.5, 2.5),
        // so a reader that mixed up the lanes would be noticed.
        lane->setBandDetectionMode(i);
        lane->setBandSensitivity(0.5f + i);
        lane->setBackgroundSubtraction(i == 2 ? -1 : 3);
    }
    Lane* middle = frame.lanes()[1].get();
    Band first(manager->nextBandId(), 0.2, 0.25, 0.3, *middle);
    first.setLabel(L"a");
    first.setAngle(0.125);
    first.setQuantityStandard(true);
    // The first band alone gets a quantity; the second keeps its default, so both forms end up in
    // the file.
    first.setQuantity(2.5);
    Band second(manager->nextBandId(), 0.5, 0.55, 0.6, *middle);
    second.setReferenceBand(true);
    middle->bands().push_back(std::make_unique<Band>(first));
    middle->bands().push_back(std::make_unique<Band>(second));
    // If this fails, only addFrame() is left: the caller carries on with a document that lacks the
    // settings and the calculation below.
    ASSERT_TRUE(manager->mAddLaneFrame(frame));
    // The method, the line through the origin and the units, in the order in which
    // EverythingReadsBackEqual asks for them.
    manager->setQuantitySettings(2, true, 3);
    // Peaks and values are computed from the image; a frame read back is
    // computed again, so compare against a computed one.
    manager->recalculateAll(false);
}

// Fills in each kind of data the file has a part for, so a test that saves this document gets the
// full list of parts.
std::unique_ptr<ScanDataItem> analysedDocument(int32_t width = 128, int32_t height = 96)
{
    auto document = std::make_unique<ScanDataItem>(QStringLiteral("analysed"));
    // The two channels are made with different pattern arguments, so that the pixel comparison can
    // tell one from the other.
    document->addChannel(patternImage(width, height, 5));
    document->addChannel(patternImage(width, height, 50));
    addFrame(*document);

    OstrelNative::Volume volume(document->volumeManager()->nextId(), OstrelNative::Volume::ShapeRectangle,
                                OstrelNative::Volume::KindStandard);
    volume.setSize(10, 8);
    volume.moveTo({20, 30});
    volume.setLabel(L"std");
    volume.setQuantity(4.0);
    document->volumeManager()->mAddVolume(volume);

    AnnotationData note(document->annotationManager()->nextId());
    note.setType(AnnotationData::kTextKind);
    note.setText(QStringLiteral("look here"));
    note.setTextPoint(QPointF(12.5, 40.25));
    document->annotationManager()->mUpdateAnnotation(note);

    ProtocolSettings protocol(4);
    protocol.setBandSensitivity(77);
    protocol.setStandardName(QStringLiteral("Ladder"));
    *document->protocolSettings() = protocol;

    DisplaySettings display;
    display.showVolumesLabel = false;
    document->setDisplaySettings(display);
    return document;
}

TEST(ScanFileAnalysis, EverythingReadsBackEqual)
{
    QTemporaryDir dir;
    auto saved = analysedDocument();
    // Writing gives the document its file path, which the next line reads from, so the order
    // matters.
    writeScanFileAs(saved.get(), dir.path(), false);
    const auto read = std::unique_ptr<ScanDataItem>(readScanFile(saved->filePath()));

    EXPECT_TRUE(read->displaySettings() == saved->displaySettings());
    EXPECT_TRUE(read->protocolSettings()->equals(*saved->protocolSettings()));
    ASSERT_EQ(read->channelCount(), 2);
    EXPECT_EQ(pixelsOf(read->channelImage(1)), pixelsOf(saved->channelImage(1)));

    ASSERT_EQ(read->annotationManager()->count(), 1);
    const AnnotationData note = read->annotationManager()->annotation(read->annotationManager()->ids().first());
    EXPECT_EQ(note.text(), QStringLiteral("look here"));
    EXPECT_EQ(note.textPoint(), QPointF(12.5, 40.25));

    ASSERT_EQ(read->volumeManager()->volumeCount(), 1);
    // The volumes are compared as whole objects. The lanes and bands below are compared value by
    // value, so that a failure names what differs.
    EXPECT_TRUE(*read->volumeManager()->volume(0) == *saved->volumeManager()->volume(0));

    const LaneAndBandManager* a = saved->laneAndBandManager();
    const LaneAndBandManager* b = read->laneAndBandManager();
    EXPECT_EQ(b->quantityMethod(), 2);
    EXPECT_TRUE(b->quantityThroughOrigin());
    EXPECT_EQ(b->quantityUnits(), 3);
    ASSERT_EQ(b->laneFrameCount(), 1);
    const LaneFrame& x = *a->laneFrame(0);
    const LaneFrame& y = *b->laneFrame(0);
    EXPECT_EQ(y.topLeft(), x.topLeft());
    EXPECT_EQ(y.bottomRight(), x.bottomRight());
    EXPECT_EQ(y.laneGap(), x.laneGap());
    EXPECT_EQ(y.standard().name(), L"Ladder");
    EXPECT_EQ(y.regressionMethod(), -1);
    EXPECT_EQ(y.flags(), x.flags());
    ASSERT_EQ(y.lanes().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        // Together with the loop over the bands, the trace tells which lane a failed comparison
        // belongs to.
        SCOPED_TRACE(i);
        const Lane& l = *x.lanes()[i];
        const Lane& m = *y.lanes()[i];
        EXPECT_EQ(m.label(), l.label());
        EXPECT_EQ(m.topPosition(), l.topPosition());
        EXPECT_EQ(m.bottomPosition(), l.bottomPosition());
        EXPECT_EQ(m.width(), l.width());
        EXPECT_EQ(m.isStandardLane(), l.isStandardLane());
        EXPECT_EQ(m.bandDetectionMode(), l.bandDetectionMode());
        EXPECT_EQ(m.bandSensitivity(), l.bandSensitivity());
        EXPECT_EQ(m.backgroundSubtraction(), l.backgroundSubtraction());
        // The sizes must match before the bands are compared by index, since the inner loop counts
        // the saved lane's bands.
        ASSERT_EQ(m.bands().size(), l.bands().size());
        for (std::size_t j = 0; j < l.bands().size(); ++j) {
            const Band& p = *l.bands()[j];
            const Band& q = *m.bands()[j];
            EXPECT_EQ(q.topPosition(), p.topPosition());
            EXPECT_EQ(q.peakPosition(), p.peakPosition());
            EXPECT_EQ(q.bottomPosition(), p.bottomPosition());
            EXPECT_EQ(q.angle(), p.angle());
            EXPECT_EQ(q.label(), p.label());
            EXPECT_EQ(q.isReferenceBand(), p.isReferenceBand());
            EXPECT_EQ(q.isQuantityStandard(), p.isQuantityStandard());
            EXPECT_EQ(q.quantity(), p.quantity());
        }
    }

    const QJsonArray parts = parseContainerIndependently(saved->filePath())["children"].toArray();
    QStringList order;
    for (const QJsonValue& part : parts)
        order << part.toObject()["description"].toString();
    // The order in the file is fixed as well as the set of parts: the header first, then one
    // numbered part per channel, then the analysis.
    EXPECT_EQ(order, (QStringList{"ItemHeaderTag", "ScanImageTag0", "ScanImageTag1", "ItemAnnoTag",
                                  "ItemProtocolSettingsTag", "ItemLaneAndBandDataTag", "ItemVolumeDataTag"}));
}

TEST(ScanFileAnalysis, PlainDocumentHasOnlyHeaderChannelAndProtocol)
{
    QTemporaryDir dir;
    auto document = oneChannelDocument();
    writeScanFileAs(document.get(), dir.path(), false);
    const QJsonArray parts = parseContainerIndependently(document->filePath())["children"].toArray();
    QStringList order;
    for (const QJsonValue& part : parts)
        order << part.toObject()["description"].toString();
    // No annotations, lanes or volumes, so their parts are left out altogether and not written
    // empty. The protocol part is written even here.
    EXPECT_EQ(order, (QStringList{"ItemHeaderTag", "ScanImageTag0", "ItemProtocolSettingsTag"}));
}

TEST(LaneAndBandXml, LayoutAndReadingRules)
{
    auto document = analysedDocument();
    QDomDocument xml(QStringLiteral("XML"));
    // The writer puts its elements under the document's root element, so there must be one before
    // write() is called.
    xml.appendChild(xml.createElement(QStringLiteral("root")));
    LaneAndBandXml(document.get(), document->laneAndBandManager()).write(xml);
    const QDomElement root = xml.documentElement();
    EXPECT_FALSE(root.firstChildElement("quantity_setting").isNull());
    const QDomElement frame = root.firstChildElement("lane_and_band_analysis").firstChildElement("lane_frame");
    const QDomElement lanes = frame.firstChildElement("lanes");
    const QDomElement lane0 = lanes.firstChildElement("lane");
    // A lane without bands gets no bands element at all, not an empty one.
    EXPECT_TRUE(lane0.firstChildElement("bands").isNull());
    const QDomElement band = lane0.nextSiblingElement("lane").firstChildElement("bands").firstChildElement("band");
    // The attribute names are spelled quantiy_ in the file. The spelling is part of the format,
    // and changing it on one side would lose the values.
    EXPECT_EQ(band.attribute("quantiy_standard_band"), QStringLiteral("1"));
    EXPECT_EQ(band.attribute("quantiy_standard_value"), QStringLiteral("2.5"));
    // The second band is no quantity standard, yet the attribute is there, with 0.
    EXPECT_EQ(band.nextSiblingElement("band").attribute("quantiy_standard_value"), QStringLiteral("0"));

    // Older layout: detection settings per frame; no background setting; an
    // out-of-range regression method.
    QDomElement older = frame.cloneNode(true).toElement();
    // The lanes were set up with modes 0, 1, 2 and sensitivities of their own; after reading, all
    // three must have the frame's 2 and 0.5 instead.
    xmlWriteInt64(xml, older, "band_detection_mode", 2);
    xmlWriteDouble(xml, older, "band_sensitivity", 0.5);
    older.firstChildElement("regression_method").firstChild().setNodeValue("7");
    // Removes the setting from each lane in turn. A lane without it reads as 10, while the
    // document's own lanes have 3, 3 and -1.
    for (QDomElement l = older.firstChildElement("lanes").firstChildElement(); !l.isNull(); l = l.nextSiblingElement())
        l.removeChild(l.firstChildElement("background_subtraction"));
    QDomDocument second(QStringLiteral("XML"));
    second.appendChild(second.createElement(QStringLiteral("root")));
    // This document holds the lane analysis and no quantity_setting, so reading it must leave the
    // manager's quantity method at the 2 that addFrame() set.
    QDomElement analysis = second.createElement("lane_and_band_analysis");
    second.documentElement().appendChild(analysis);
    // A node belongs to the document that made it, so it is imported, with all its children,
    // before it can be put into this one.
    analysis.appendChild(second.importNode(older, true));

    LaneAndBandManager* manager = document->laneAndBandManager();
    // Reading adds frames and does not replace those present: the document's own frame and two
    // readings make three. The same XML is read twice to show that its frames get different ids.
    LaneAndBandXml(document.get(), manager).read(second);
    LaneAndBandXml(document.get(), manager).read(second);
    ASSERT_EQ(manager->laneFrameCount(), 3);
    EXPECT_NE(manager->laneFrame(1)->id(), manager->laneFrame(2)->id());
    const LaneFrame& read = *manager->laneFrame(2);
    EXPECT_EQ(read.regressionMethod(), 0);
    for (const auto& lane : read.lanes()) {
        EXPECT_EQ(lane->bandDetectionMode(), 2);
        EXPECT_EQ(lane->bandSensitivity(), 0.5f);
        EXPECT_EQ(lane->backgroundSubtraction(), 10);
    }
    // The standard lane takes the frame's standard values onto its bands.
    EXPECT_EQ(manager->quantityMethod(), 2);
}

// Labels typed on a standard lane's bands (the analysis table takes them) are
// in the file; reading it gives the lane the frame's standard again, but the
// labels stay, through a reopen and the save after it. A band without a
// label shows the standard's.
// Four bands on the standard lane of the document's frame, the ladder's
// three values on the first three (a protein ladder is matched from the top).
void addStandardBands(LaneFrame& frame, LaneAndBandManager& manager)
{
    // addFrame() made the first lane the standard lane; the ASSERT holds the helper to that.
    Lane& standardLane = *frame.lanes()[0];
    ASSERT_TRUE(standardLane.isStandardLane());
    // The bands run from 0.1 to 0.2, 0.3 to 0.4, 0.5 to 0.6 and 0.7 to 0.8, in order and without
    // touching, so it is plain which one a value belongs to.
    for (int i = 0; i < 4; ++i)
        standardLane.bands().push_back(std::make_unique<Band>(manager.nextBandId(), 0.1 + 0.2 * i, 0.15 + 0.2 * i,
                                                              0.2 + 0.2 * i, standardLane));
    // Comes after the bands are there, since it is they that take the values: 250, 100 and 50, and
    // nothing for the fourth.
    standardLane.applyStandard(frame.standard());
}

TEST(ScanFileAnalysis, StandardLaneKeepsTheLabelsTypedOnItsBands)
{
    QTemporaryDir dir;
    auto document = analysedDocument();
    // A copy of the frame. Nothing done to it shows in the document until mUpdateLaneFrame() is
    // called with it.
    LaneFrame frame(*document->laneAndBandManager()->laneFrame(0));
    addStandardBands(frame, *document->laneAndBandManager());
    Lane& standardLane = *frame.lanes()[0];
    // Typed on the first band, cleared on the second, the standard's own on
    // the third, and typed on the fourth, which the three-value ladder leaves
    // out.
    const std::vector<std::wstring> typed{L"monomer", L"", L"50", L"dimer"};
    // Done after the standard was applied, so the typed labels replace the ladder's own and the
    // second is emptied.
    for (std::size_t i = 0; i < typed.size(); ++i)
        standardLane.bands()[i]->setLabel(typed[i]);
    ASSERT_TRUE(document->laneAndBandManager()->mUpdateLaneFrame(&frame));

    // Differs from the typed labels in the second band only: an empty label falls back to the
    // standard's 100.
    const std::vector<std::wstring> shown{L"monomer", L"100", L"50", L"dimer"};
    writeScanFileAs(document.get(), dir.path(), false);
    const QString path = document->filePath();
    // The first round reads the file saved above, the second the file that the first round saved
    // again.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const auto read = std::unique_ptr<ScanDataItem>(readScanFile(path));
        const Lane& lane = *read->laneAndBandManager()->laneFrame(0)->lanes()[0];
        ASSERT_EQ(lane.bands().size(), 4u);
        for (std::size_t i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(lane.bands()[i]->label(), shown[i]);
            // The values are the standard's, as before.
            EXPECT_EQ(lane.bands()[i]->isStandardBand(), i < 3);
        }
        // The save after a reopen keeps them too.
        writeScanFile(read.get(), false);
    }
}

// A label typed on a standard lane's band stays with the band whenever the
// frame's standard is applied again: another regression method, a band
// deleted or added (the standard's own labels follow the new band order), a
// reopen. Choosing another standard gives its labels.
TEST(ScanFileAnalysis, TypedLabelsOfAStandardLaneStayWhileItsStandardIsAppliedAgain)
{
    using Labels = std::vector<std::wstring>;
    QTemporaryDir dir;
    auto document = analysedDocument();
    LaneAndBandManager* manager = document->laneAndBandManager();
    LaneAndBandController* controller = document->laneAndBandController();
    LaneFrame frame(*manager->laneFrame(0));
    addStandardBands(frame, *manager);
    ASSERT_TRUE(manager->mUpdateLaneFrame(&frame));
    // Ids and not references carry the frame and the lane through the test, because each edit
    // below hands over a new LaneFrame object.
    const int32_t frameId = frame.id();
    const Lane& start = *frame.lanes()[0];
    const int32_t laneId = start.id();
    const int32_t firstBand = start.bands()[0]->id();
    // Looks the frame up anew at each call. It is used on the reopened document too, so the
    // frame's id has to survive the file.
    auto standardLane = [&](const ScanDataItem& scan) -> const Lane& {
        return *scan.laneAndBandManager()->findLaneFrame(frameId)->lanes()[0];
    };
    // The labels in band order; an empty string stands for a band that the standard leaves out.
    auto labels = [&](const ScanDataItem& scan) {
        Labels shown;
        for (const auto& band : standardLane(scan).bands())
            shown.push_back(band->label());
        return shown;
    };
    // Typed through the controller onto the second band, in place of the standard's 100.
    controller->setLabel(frameId, laneId, start.bands()[1]->id(), QStringLiteral("Albumin-typed"));
    ASSERT_EQ(labels(*document), (Labels{L"250", L"Albumin-typed", L"50", L""}));

    // Linear (semi-log) to Point to Point.
    QString error;
    ASSERT_TRUE(controller->analyzeMolecularWeight(*manager->findLaneFrame(frameId), "1", ladder(), 1, error));
    // The method was -1 from addFrame(), so this shows that the analysis took effect and that the
    // labels below were not simply left untouched.
    EXPECT_EQ(manager->findLaneFrame(frameId)->regressionMethod(), 1);
    EXPECT_EQ(labels(*document), (Labels{L"250", L"Albumin-typed", L"50", L""}));

    // The first band deleted: the values move up a band, the typed label
    // stays on its band.
    auto* edited = new LaneFrame(*manager->findLaneFrame(frameId));
    ASSERT_TRUE(edited->lane(laneId)->removeBand(firstBand));
    // The frame was made with new and goes to the controller; the test neither deletes it nor uses
    // it afterwards.
    controller->viewModifiedLaneFrame(edited, LaneAndBandUndo::DeleteBand);
    // The typed band is now first and takes the value 250 behind its own label. The band that
    // showed 50 shows 100, and the fourth, empty until now, gets 50.
    EXPECT_EQ(labels(*document), (Labels{L"Albumin-typed", L"100", L"50"}));

    // A band added above them: the values move down a band again.
    edited = new LaneFrame(*manager->findLaneFrame(frameId));
    Lane& target = *edited->lane(laneId);
    // Takes the place the deleted band had, 0.1 to 0.2. It is expected first in the list, so the
    // bands must end up ordered by position.
    target.addBand(Band(manager->nextBandId(), 0.1, 0.15, 0.2, target));
    controller->viewModifiedLaneFrame(edited, LaneAndBandUndo::AddBand);
    EXPECT_EQ(labels(*document), (Labels{L"250", L"Albumin-typed", L"50", L""}));
    // Typing changes the text alone: behind the label the band still has the standard's value.
    EXPECT_EQ(standardLane(*document).bands()[1]->mwValue(), 100.0);

    // Reopened.
    writeScanFileAs(document.get(), dir.path(), false);
    const auto read = std::unique_ptr<ScanDataItem>(readScanFile(document->filePath()));
    EXPECT_EQ(labels(*read), (Labels{L"250", L"Albumin-typed", L"50", L""}));

    // Another standard for the lane.
    OstrelNative::Standard other(L"Other", 1, 1);
    // Also three values, but with other names and numbers, so it cannot pass for the ladder
    // applied before.
    other.addValue({L"A", 300.0f, false});
    other.addValue({L"B", 150.0f, false});
    other.addValue({L"C", 75.0f, false});
    ASSERT_TRUE(read->laneAndBandController()->analyzeMolecularWeight(
        *read->laneAndBandManager()->findLaneFrame(frameId), "1", other, 1, error));
    // The typed label gives way to B this time, as it belonged to the earlier standard. The fourth
    // band is again beyond the three values and stays empty.
    EXPECT_EQ(labels(*read), (Labels{L"A", L"B", L"C", L""}));
}

} // namespace
