/*
 * Checks ProtocolSettings and Application as plain values: the defaults that come with an imager
 * type, deep copies, equality, and the XML form with its rules for elements that are absent or out
 * of range. Helpers supply the input: one makes a bare document, one wraps XML text in a settings
 * element, and one writes settings to text and reads them back into a second object. Validation
 * depends on services held statically by ProtocolSettings, so its test installs them through a
 * scope object and scripts the dialogs that validate() raises.
 */
#include "protocols/Application.h"
#include "protocols/ImagerManagerIF.h"
#include "protocols/ProtocolSettings.h"
#include "ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Holds nothing below the root, so it serves both as a target for writeXml() and as input that
// lacks the protocol_settings element.
QDomDocument newDocument()
{
    QDomDocument doc(QStringLiteral("XML"));
    doc.appendChild(doc.createElement(QStringLiteral("root")));
    return doc;
}

// The body goes in as raw XML, so it must be well formed and already escaped. An empty body gives
// a protocol_settings element without children, which is not the same input as a document lacking
// the element.
QDomDocument parse(const QString& body)
{
    QDomDocument doc;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns a document.
    EXPECT_TRUE(doc.setContent(QStringLiteral("<root><protocol_settings version=\"1\">%1</protocol_settings></root>")
                                   .arg(body)));
    return doc;
}

// Written out as text and parsed again, as a file holds it.
ProtocolSettings roundTrip(const ProtocolSettings& written, int readerType, bool keepUnknown = false)
{
    QDomDocument doc = newDocument();
    written.writeXml(doc);
    QDomDocument back;
    // Going through bytes instead of handing over the DOM tree puts escaping and number formatting
    // to the test as well.
    EXPECT_TRUE(back.setContent(doc.toByteArray(1)));
    // The reader's type may differ from the written one, so a field that readXml() skipped would
    // show what readerType starts with instead of the written value.
    ProtocolSettings read(readerType);
    read.readXml(back, keepUnknown);
    return read;
}

// Sets the stored fields by hand to let the round trip notice one that is lost. The position gel
// flag and the previous exposure are left out since equals() ignores them; the copy test sets them
// itself.
ProtocolSettings everyFieldChanged()
{
    ProtocolSettings s(3);
    auto* hood = new OmbrionApplication(QStringLiteral("My stain"), 2, 3);
    hood->setBinning(2);
    hood->setFlatType(1);
    hood->setColormap(4);
    // From here the settings own the hood, and a copy of them makes its own.
    s.setApplication(hood);
    s.setGelId(5);
    s.setImageAreaWidth(13.5f);
    s.setExposureMode(2);
    s.setAutoExposureMode(1);
    // Fifteen significant digits: a text form cut to six would hold 0.123457 and lose the rest.
    s.setExposureTime(0.123456789012345);
    s.setFirstImageTime(3);
    s.setLastImageTime(60);
    s.setSamImageCount(7);
    s.setShowSaturatedPixels(false);
    s.setColorString(QStringLiteral("Rainbow"));
    s.setEnableDetection(true);
    s.setBandDetectionMode(2);
    s.setBandSensitivity(77);
    s.setEnableMwAnalysis(true);
    // The ampersand and angle brackets have to be escaped in the XML and come back unchanged.
    s.setStandardName(QStringLiteral("Ladder & <more>"));
    s.setStandardLanes(QStringLiteral("1, last"));
    s.setInterpolationMethod(3);
    s.setEnableReport(true);
    s.setAutoPrint(true);
    s.setAutoImagePrint(false);
    s.setReportTitle(QStringLiteral("Gel of the day"));
    return s;
}

// Type 1 starts with application 43 and type 4 with none, so callers must check application() for
// null before using it.
TEST(ProtocolSettings, DefaultsFollowTheImagerType)
{
    const ProtocolSettings nimbra(1);
    ASSERT_NE(nimbra.application(), nullptr);
    EXPECT_EQ(nimbra.application()->id(), 43);
    EXPECT_FALSE(nimbra.application()->blackIsZero());
    EXPECT_TRUE(nimbra.application()->canActivate());
    EXPECT_EQ(nimbra.standardName(), QStringLiteral("Varnel Tessaro"));
    EXPECT_EQ(nimbra.standardLanes(), QStringLiteral("first"));
    EXPECT_EQ(nimbra.bandSensitivity(), 50);
    EXPECT_EQ(nimbra.imageAreaWidth(), 0.0f);

    EXPECT_EQ(ProtocolSettings(2).imageAreaWidth(), 9.0f);
    EXPECT_EQ(ProtocolSettings(4).application(), nullptr);
    EXPECT_EQ(ProtocolSettings().imagerType(), 0);
}

// The application is held by pointer, so copy construction and assignment must both clone it.
// Equal contents at a different address show the clone; a shared pointer would leave two owners
// for one object.
TEST(ProtocolSettings, CopiesOwnTheirApplication)
{
    ProtocolSettings original = everyFieldChanged();
    original.setPositionGel(true);
    original.setPreviousExposure(2.5f);

    ProtocolSettings copy(original);
    // Starts as type 1 with an application of its own, so the assignment has to replace an
    // existing one rather than fill an empty slot.
    ProtocolSettings assigned(1);
    assigned = original;
    for (const ProtocolSettings* s : {&copy, &assigned}) {
        EXPECT_TRUE(s->equals(original));
        // Checked separately, as equals() passes over these two fields.
        EXPECT_TRUE(s->positionGel());
        EXPECT_EQ(s->previousExposure(), 2.5f);
        ASSERT_NE(s->application(), nullptr);
        EXPECT_NE(s->application(), original.application());
    }
    // The change is made in place on the original's application; if the copy shared it, both would
    // change together and still compare equal.
    original.application()->setName(QStringLiteral("changed"));
    EXPECT_FALSE(copy.equals(original));

    assigned = assigned; // self-assignment keeps the application alive
    ASSERT_NE(assigned.application(), nullptr);
    EXPECT_EQ(assigned.application()->name(), QStringLiteral("My stain"));
}

TEST(ProtocolSettings, EqualityIgnoresOnlyRunState)
{
    ProtocolSettings a(4), b(4);
    b.setPositionGel(true);
    b.setPreviousExposure(1.0f);
    EXPECT_TRUE(a.equals(b));
    b.setReportTitle(QStringLiteral("x"));
    EXPECT_FALSE(a.equals(b));
    ProtocolSettings withApplication(4);
    withApplication.setApplication(new PendrelApplication(11, 1));
    // Asked from both sides, because a has no application: the comparison must cope with null on
    // the left as well as on the right.
    EXPECT_FALSE(a.equals(withApplication));
    EXPECT_FALSE(withApplication.equals(a));
}

TEST(ProtocolSettings, XmlRoundTripKeepsEveryStoredField)
{
    const ProtocolSettings written = everyFieldChanged();
    // The written settings are type 3 and the reader starts as type 1, so the type itself must
    // come from the XML too.
    EXPECT_TRUE(roundTrip(written, 1).equals(written));

    const ProtocolSettings nimbra(1);
    EXPECT_TRUE(roundTrip(nimbra, 1).equals(nimbra));
}

TEST(ProtocolSettings, WriterLeavesOutWhatDoesNotApply)
{
    ProtocolSettings tray(4);
    tray.setApplication(new PendrelApplication(11, 1));
    QDomDocument doc = newDocument();
    tray.writeXml(doc);
    const QDomElement element = doc.documentElement().firstChildElement("protocol_settings");
    EXPECT_EQ(element.attribute("version"), QStringLiteral("1"));
    // Elements that do not apply are left out altogether, not written empty.
    for (const char* absent : {"first_image_time", "last_image_time", "sam_image_count", "gel_id",
                               "image_area_width", "enable_activation", "activation_mode"})
        EXPECT_TRUE(element.firstChildElement(absent).isNull()) << absent;
    EXPECT_EQ(element.firstChildElement().tagName(), QStringLiteral("imager_type"));
    EXPECT_EQ(element.lastChildElement().tagName(), QStringLiteral("report_title"));
}

TEST(ProtocolSettings, ReaderRulesForMissingAndOlderElements)
{
    struct Case {
        const char* name;
        QString body;
        // An ASSERT inside a check leaves that lambda alone, so the loop goes on with the next
        // row.
        std::function<void(const ProtocolSettings&)> check;
    };
    // The two interpolation rows end differently: 7 is past the known methods and becomes 0,
    // whereas 4294967295 is 2^32 - 1, which is -1 as a signed 32-bit number and is kept. In the
    // older flag row, false turns into exposure mode 1, the one shown as "(Manual)".
    const Case cases[] = {
        {"no imager type reads as type 1", "", [](const ProtocolSettings& s) {
             EXPECT_EQ(s.imagerType(), 1);
             ASSERT_NE(s.application(), nullptr);
             EXPECT_EQ(s.application()->id(), 43);
             EXPECT_EQ(s.autoExposureMode(), 2);
         }},
        {"auto image print follows the report flag", "<imager_type>4</imager_type><enable_report>true</enable_report>",
         [](const ProtocolSettings& s) { EXPECT_FALSE(s.autoImagePrint()); }},
        {"older auto exposure flag", "<imager_type>4</imager_type><enable_auto_exposure>false</enable_auto_exposure>",
         [](const ProtocolSettings& s) { EXPECT_EQ(s.exposureMode(), 1); }},
        {"interpolation beyond the methods", "<imager_type>4</imager_type><interpolation_method>7</interpolation_method>",
         [](const ProtocolSettings& s) { EXPECT_EQ(s.interpolationMethod(), 0); }},
        {"negative interpolation kept", "<imager_type>4</imager_type><interpolation_method>4294967295</interpolation_method>",
         [](const ProtocolSettings& s) { EXPECT_EQ(s.interpolationMethod(), -1); }},
        {"flags need the exact text", "<imager_type>4</imager_type><enable_detection>True</enable_detection>",
         [](const ProtocolSettings& s) { EXPECT_FALSE(s.enableDetection()); }},
        {"activation ignored when the application cannot activate",
         "<imager_type>4</imager_type><enable_activation>false</enable_activation><activation_mode>0</activation_mode>",
         [](const ProtocolSettings& s) {
             // The stored false and 0 are dropped, and the settings keep true and 1.
             EXPECT_TRUE(s.enableActivation());
             EXPECT_EQ(s.activationMode(), 1);
         }},
        {"custom flat application without its flat type",
         "<imager_type>2</imager_type><application_id>2000</application_id><application_name>n</application_name>"
         "<application_light_Source>1</application_light_Source><application_filter>1</application_filter>"
         "<application_colormap>1</application_colormap><application_binning>1</application_binning>",
         [](const ProtocolSettings& s) { EXPECT_EQ(s.application(), nullptr); }},
        {"custom flat application complete",
         "<imager_type>2</imager_type><application_id>2000</application_id><application_name>n</application_name>"
         "<application_light_Source>1</application_light_Source><application_filter>2</application_filter>"
         "<application_colormap>3</application_colormap><application_binning>2</application_binning>"
         "<application_uv_flat>1</application_uv_flat>",
         [](const ProtocolSettings& s) {
             // The cast shows that id 2000 with imager type 2 yields the derived class and not a
             // bare Application. The row before has the same elements except application_uv_flat,
             // and gets no application at all.
             const auto* hood = dynamic_cast<const OmbrionApplication*>(s.application());
             ASSERT_NE(hood, nullptr);
             EXPECT_EQ(hood->name(), QStringLiteral("n"));
             EXPECT_EQ(hood->filter(), 2);
             EXPECT_EQ(hood->colormap(), 3);
             EXPECT_EQ(hood->binning(), 2);
             EXPECT_EQ(hood->flatType(), 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new object for each row, since readXml() does not reset every field and a value from
        // one row could show up in the next.
        ProtocolSettings s(1);
        s.readXml(parse(c.body), false);
        c.check(s);
    }
}

TEST(ProtocolSettings, UnknownApplicationIdKeptOnlyForScans)
{
    const QDomDocument doc = parse("<imager_type>2</imager_type><application_id>39</application_id>");
    // Both start alike and read the same document, so the second argument of readXml() alone makes
    // the difference.
    ProtocolSettings scan(1), protocol(1);
    scan.readXml(doc, true);
    protocol.readXml(doc, false);
    ASSERT_NE(scan.application(), nullptr);
    EXPECT_EQ(scan.application()->id(), 39);
    EXPECT_EQ(protocol.application(), nullptr);
}

// Without the protocol_settings element the reader falls back to type 1 with application 43, but
// it does not start from scratch: the band sensitivity of 12 set before the call is still there.
TEST(ProtocolSettings, MissingElementResetsToTheNimbraProtocol)
{
    ProtocolSettings s(4);
    s.setEnableReport(true);
    s.setBandSensitivity(12);
    QDomDocument doc = newDocument();
    s.readXml(doc, false);
    EXPECT_EQ(s.imagerType(), 1);
    ASSERT_NE(s.application(), nullptr);
    EXPECT_EQ(s.application()->id(), 43);
    EXPECT_EQ(s.autoExposureMode(), 2);
    EXPECT_FALSE(s.autoImagePrint());
    EXPECT_EQ(s.bandSensitivity(), 12);
}

TEST(ProtocolSettings, TextsAndConversions)
{
    EXPECT_EQ(ProtocolSettings::activationSeconds(0), 150);
    EXPECT_EQ(ProtocolSettings::activationSeconds(1), 300);
    // Mode 5 is neither of the two above and gets the same 300 seconds as mode 1.
    EXPECT_EQ(ProtocolSettings::activationSeconds(5), 300);
    ProtocolSettings s(1);
    // The auto mode chooses the wording when the exposure mode is 0. A value outside the known
    // ones, such as 3 for either mode, gives an empty text.
    const struct { int mode, autoMode; const char* text; } texts[] = {
        {0, 0, "(Auto - Intense Bands)"}, {0, 1, "(Auto - Faint Bands)"}, {0, 2, "(Auto)"}, {0, 3, ""},
        {1, 0, "(Manual)"}, {2, 0, "(Signal Accumulation)"}, {3, 0, ""}};
    for (const auto& t : texts) {
        s.setExposureMode(t.mode);
        s.setAutoExposureMode(t.autoMode);
        EXPECT_EQ(s.exposureModeText(), QString::fromLatin1(t.text));
    }
    EXPECT_EQ(s.sampleCategory(), 1);
    EXPECT_EQ(ProtocolSettings(4).sampleCategory(), 0);
}

TEST(Application, XmlAndComparisonRules)
{
    EXPECT_TRUE(Application(36).name().isEmpty());
    EXPECT_TRUE(Application(45).name().isEmpty());
    EXPECT_TRUE(Application(43).canActivate());
    EXPECT_FALSE(Application(44).canActivate());
    EXPECT_EQ(Application(QStringLiteral("mine")).id(), 2000);

    const Application base(11);
    const PendrelApplication tray(11, 0);
    // Comparison is not symmetric. The base class finds no difference in a derived object with the
    // same id, whereas the derived class rejects an object that is not of its own kind.
    EXPECT_TRUE(base.equals(tray));
    EXPECT_FALSE(tray.equals(base));

    QDomDocument doc = newDocument();
    QDomElement element = doc.createElement("application");
    doc.documentElement().appendChild(element);
    PendrelApplication written(12, 2);
    written.setBinning(2);
    written.setFlatColor(1);
    written.writeXml(doc, element);
    // The caller owns the new object, hence unique_ptr. The result is null when the element cannot
    // be used.
    std::unique_ptr<Application> read(ImagerManagerIF::createApplication(4, element));
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->equals(written));

    // The element shares its node with the document, so removals add up from here on. Without the
    // flat color the application is still made, but its binning reads as 1 although it was written
    // with 2.
    element.removeChild(element.firstChildElement("application_flatColor"));
    read.reset(ImagerManagerIF::createApplication(4, element));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(static_cast<PendrelApplication*>(read.get())->binning(), 1);

    // This element is required: without it no application is made, for type 4 or for type 1.
    element.removeChild(element.firstChildElement("application_blackIsZero"));
    EXPECT_EQ(ImagerManagerIF::createApplication(4, element), nullptr);
    EXPECT_EQ(ImagerManagerIF::createApplication(1, element), nullptr);
}

} // namespace

namespace {

// Installs validation services for the life of the object.
struct ValidationScope {
    explicit ValidationScope(ProtocolSettings::ValidationServices services)
    {
        ProtocolSettings::setValidationServices(std::move(services));
    }
    // Leaves an empty set, not the one found on entry, so scopes must not be nested. Without this
    // the static services would keep lambdas whose captured locals are gone.
    ~ValidationScope() { ProtocolSettings::setValidationServices({}); }
};

TEST(ProtocolSettings, ValidationRefusesUnknownImagersAndRepairsTheStandard)
{
    ScriptedDialogs dialogs;
    bool calibrated = true;
    // The services give the supported imager types, the calibration state and whether a standard
    // name is known. The calibration flag is captured by reference so the test can flip it later;
    // it is declared before the scope and so outlives the lambdas.
    ValidationScope scope({[] { return QList<int>{2, 3, 4}; }, [&](QWidget*) { return calibrated; },
                           [](const QString& name) { return name == QStringLiteral("Known"); }});

    // Type 1 is not in the list of 2, 3 and 4, so validate() refuses it with one message.
    ProtocolSettings nimbra(1);
    EXPECT_FALSE(nimbra.validate(nullptr));
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages()[0].title, QStringLiteral("Unsupported Protocol"));

    ProtocolSettings tray(4);
    calibrated = false;
    EXPECT_FALSE(tray.validate(nullptr));
    calibrated = true;

    // An unknown standard does not fail validation; it is replaced by "Varnel Tessaro". A message
    // appears for "Gone" with MW analysis on; with analysis off, or with an empty name, the
    // replacement is silent.
    struct {
        const char* name;
        bool mwAnalysis;
        const char* after;
        int messages;
    } standards[] = {{"Known", true, "Known", 0}, {"Gone", true, "Varnel Tessaro", 1},
                     {"Gone", false, "Varnel Tessaro", 0}, {"", true, "Varnel Tessaro", 0}};
    for (const auto& s : standards) {
        // Cleared per row, so the expected count covers one validate() call.
        dialogs.clear();
        tray.setStandardName(QString::fromLatin1(s.name));
        tray.setEnableMwAnalysis(s.mwAnalysis);
        EXPECT_TRUE(tray.validate(nullptr));
        EXPECT_EQ(tray.standardName(), QString::fromLatin1(s.after));
        EXPECT_EQ(dialogs.messages().size(), s.messages) << s.name;
    }
    EXPECT_EQ(dialogs.messages().size(), 0);
}

} // namespace
