/*
 * Checks a set of display flags in two ways: that a reset restores the analysis flags but leaves
 * two attribute fields alone, and that the values survive being written to XML and read back. Both
 * tests compare whole objects with the type's own equality, so a field missing from that
 * comparison would go unchecked here.
 */
#include "document/DisplaySettings.h"

#include <gtest/gtest.h>

namespace {

// Uses EXPECT because ASSERT macros need a void function; malformed text marks the test as failed
// and still returns a document.
QDomDocument parse(const char* text)
{
    QDomDocument doc;
    EXPECT_TRUE(doc.setContent(QByteArray(text)));
    return doc;
}

TEST(DisplaySettings, ResetKeepsAttributeChoice)
{
    DisplaySettings s;
    s.showAnnotations = s.showLaneFrame = s.showLanes = s.showBands = s.showLaneLabels = false;
    s.showBandsAttributes = s.showMWLegend = s.showVolumes = s.showVolumesLabel = false;
    s.selectedLaneAttr = false;
    s.bandsAttributes = 3;
    s.resetAnalysisFlags();

    DisplaySettings expected;
    expected.selectedLaneAttr = false;
    expected.bandsAttributes = 3;
    EXPECT_EQ(s, expected);

    // Guards the comparison itself: an equality that ignored bandsAttributes would weaken the
    // check above.
    DisplaySettings other = expected;
    other.bandsAttributes = 4;
    EXPECT_NE(other, expected);
}

TEST(DisplaySettings, XmlRoundTripAndPartialRead)
{
    DisplaySettings written;
    written.showLanes = false;
    written.showVolumesLabel = false;
    written.bandsAttributes = 5;
    written.selectedLaneAttr = false;

    QDomDocument doc;
    QDomElement root = doc.createElement("root");
    doc.appendChild(root);
    written.writeXml(doc, root);
    const QDomElement e = root.firstChildElement("DisplaySettings");
    ASSERT_FALSE(e.isNull());
    EXPECT_EQ(e.firstChildElement("bandsAttributes").text(), "5");
    EXPECT_EQ(e.firstChildElement("showLanes").text(), "false");

    // Parsing the text again, instead of reusing the live tree, covers serialization too.
    QDomDocument back;
    ASSERT_TRUE(back.setContent(doc.toByteArray(1)));
    DisplaySettings read;
    read.readXml(back.documentElement());
    EXPECT_EQ(read, written);

    // Only the fields present change.
    DisplaySettings partial;
    // Set here but absent from the XML, so it must stay 2 while showLanes turns false.
    partial.bandsAttributes = 2;
    partial.readXml(parse("<root><DisplaySettings><showLanes>false</showLanes></DisplaySettings></root>")
                        .documentElement());
    DisplaySettings expected;
    expected.bandsAttributes = 2;
    expected.showLanes = false;
    EXPECT_EQ(partial, expected);

    // No element: nothing changes.
    DisplaySettings untouched = written;
    untouched.readXml(parse("<root><other/></root>").documentElement());
    EXPECT_EQ(untouched, written);
}

} // namespace
