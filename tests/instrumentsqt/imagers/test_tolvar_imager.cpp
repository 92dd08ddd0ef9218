/*
 * Checks the hood imager against a scripted device and camera, or with no device at all, so
 * nothing here needs hardware. Tests of the first kind build a RealHood, write the options file
 * into its home if they need one, and only then call initialized(); the others pass a null device,
 * which makes the imager a simulated one. The constructor's flag picks the type: true is type 2
 * with kqsettings.xml, false is type 3 with kqtsettings.xml. Waiting is measured on the fixture's
 * clock, and refusals are read back from its recorded dialogs. Expected results mostly sit in
 * local case tables whose rows share one loop body.
 */
#include "TolvarFixtures.h"

#include "imagers/ProductionImagerFactory.h"
#include "imagers/TolvarImagerSettingsAccessor.h"

#include "document/ScanAttribute.h"
#include "document/ScanImage.h"
#include "protocols/Application.h"
#include "protocols/ApplicationGroup.h"

#include <QComboBox>
#include <QDomDocument>

#include <gtest/gtest.h>

#include <cstring>
#include <set>

using OstrelNative::RawImage;

namespace {

// Uses the same first two lines the imager writes itself. An empty argument gives a valid file
// without options, so the imager falls back on its defaults.
QByteArray options(const QByteArray& children)
{
    return "<!DOCTYPE XML>\n<root>\n" + children + "</root>\n";
}

// Returns a null element if the file cannot be opened or parsed. childText() of a null element is
// an empty string, so a missing file ends in a failed comparison.
QDomElement rootOf(const QString& path)
{
    QFile file(path);
    QDomDocument document;
    if (!file.open(QIODevice::ReadOnly) || !document.setContent(&file))
        return QDomElement();
    return document.documentElement();
}

QString childText(const QDomElement& element, const char* name)
{
    return element.firstChildElement(QLatin1String(name)).text();
}

// A simulated imager of the type with these options in its own file.
std::unique_ptr<TolvarImager> simulatedWith(const TemporaryHome& home, bool isKQ, const QByteArray& children)
{
    // The file has to exist before the constructor runs, because the options are read there and
    // can be queried straight after construction.
    writeDataFile(home, isKQ ? "Ombrion/kqsettings.xml" : "Ombrion/kqtsettings.xml", options(children));
    return std::make_unique<TolvarImager>(nullptr, isKQ);
}

// The claim is a temporary that ends once the pixel has been copied into the return value, so no
// claim on the image is left behind between reads.
uint16_t pixel(const RawImage& image, int x, int y) { return OstrelNative::RawImageConstClaim(image).pixel(x, y); }

// The "(none)" marker keeps an absent attribute apart from one that is present but empty.
QString attributeText(const ScanImage& image, int id)
{
    QVariant value;
    return image.attribute(id, value) ? value.toString() : QStringLiteral("(none)");
}

} // namespace

// Options file --------------------------------------------------------------------

TEST(TolvarImagerOptions, SliderPositionsFollowTheInstrumentsOwnFile)
{
    RealHood f;
    // Written before initialized(), under the serial number the simulated hood reports, so that
    // set-up finds it.
    writeDataFile(f.home, "Ombrion/SIMHOOD-1/settings.xml",
                  options("<Filter_1>3</Filter_1><Filter_2>2</Filter_2><Bound_Camera>OTHER-CAM</Bound_Camera>"));
    TolvarImager& imager = f.initialized();
    std::unique_ptr<ImagerSettingsAccessor> accessor(imager.createSettingsAccessor());
    auto* hood = dynamic_cast<TolvarImagerSettingsAccessor*>(accessor.get());
    ASSERT_NE(hood, nullptr);
    // Position 1 holds Filter_1 and position 2 holds Filter_2, so filter 3 is at 1 and filter 2 at
    // 2. Filter 0 is at position 0, and a filter that is not mounted, such as 1 or 4 here, gives
    // -1.
    const std::pair<int, int> cases[] = {{3, 1}, {2, 2}, {0, 0}, {1, -1}, {4, -1}};
    for (const auto& [filter, position] : cases)
        EXPECT_EQ(hood->filterPosition(filter), position) << filter;

    // The camera that answered is bound to the hood from now on.
    f.imager.reset();
    // Read only after the imager is gone, when its options must be on disk. OTHER-CAM has been
    // replaced, while the filter from the file has survived the rewrite.
    const QDomElement root = rootOf(f.dataPath("Ombrion/SIMHOOD-1/settings.xml"));
    EXPECT_EQ(childText(root, "Bound_Camera"), "SIMCAM-1");
    EXPECT_EQ(childText(root, "Filter_1"), "3");
    EXPECT_FALSE(QFileInfo(f.dataPath("Ombrion/SIMHOOD-1/settings.xml")).permissions() & QFileDevice::WriteOther);
}

TEST(TolvarImagerOptions, OlderSharedFileFeedsASimulatedImagerAndTheOwnFileIsWritten)
{
    TemporaryHome home;
    // One shared file holds a separate element for each hood type. The Tolvar_KQ part leaves out
    // Filter_1, so the value 1 expected below is the default.
    writeDataFile(home, "Ombrion/settings.xml",
                  options("<Brannoc_KQT><Filter_2>3</Filter_2></Brannoc_KQT>"
                          "<Tolvar_KQ><Use_White_Trans>false</Use_White_Trans><Use_BlueConversion>true"
                          "</Use_BlueConversion><Filter_2>4</Filter_2><Bound_Camera>CAM-X</Bound_Camera></Tolvar_KQ>"));
    {
        TolvarImager imager(nullptr, true);
        EXPECT_TRUE(imager.isSimulated());
        EXPECT_FALSE(imager.useWhiteTrans());
        EXPECT_TRUE(imager.useBlueConversion());
        EXPECT_EQ(imager.filter1(), 1);
        EXPECT_EQ(imager.filter2(), 4);
        // The file names CAM-X, but the simulated imager does not take over a camera binding.
        EXPECT_TRUE(imager.boundCamera().isEmpty());
        EXPECT_EQ(imager.serialNumber(), "VL-SIMULATED");
        EXPECT_EQ(imager.cameraSerialNumber(), "VL-CAM-SIMULATED");
    }
    // The scope above has ended the imager's life, so the options it took from the shared file
    // must now be in its own file.
    const QDomElement root = rootOf(home.path("data/Ombrion/kqsettings.xml"));
    ASSERT_FALSE(root.isNull());
    EXPECT_TRUE(fileBytes(home.path("data/Ombrion/kqsettings.xml")).startsWith("<!DOCTYPE XML>\n<root>\n <Use_"));
    QStringList names;
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        names << e.tagName() + "=" + e.text();
    // The list fixes the order as well as the values. Options the older file lacked are written
    // out with their defaults, such as Filter_1=1.
    EXPECT_EQ(names, QStringList({"Use_White_Conversion=false", "Use_White_Trans=false", "Use_BlueConversion=true",
                                  "Filter_1=1", "Filter_2=4", "Bound_Camera="}));

    // The other type reads its own element; a simulated imager has a white
    // transilluminator unless a file says otherwise.
    TolvarImager chemi(nullptr, false);
    EXPECT_TRUE(chemi.useWhiteTrans());
    EXPECT_EQ(chemi.filter2(), 3);

    // From now on the imager's own file wins over the older one.
    writeDataFile(home, "Ombrion/settings.xml", options("<Tolvar_KQ><Filter_2>2</Filter_2></Tolvar_KQ>"));
    // The shared file now says 2, yet 4 is expected, because the first imager already saved 4 to
    // kqsettings.xml.
    TolvarImager again(nullptr, true);
    EXPECT_EQ(again.filter2(), 4);
}

TEST(TolvarImagerOptions, HostileSerialNumbersNeverLeaveTheHoodFolder)
{
    struct Case
    {
        const char* hood;
        const char* camera;
    };
    // The serial numbers become folder and file names. The rows try parent steps and a slash in
    // the hood's number, parent steps and an overlong name in the camera's, and finally ".." for
    // both.
    const Case cases[] = {{"../../escape", "SIMCAM-1"},
                          {"a/b", "SIMCAM-1"},
                          {"SIMHOOD-1", "../../../cam"},
                          {"SIMHOOD-1", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"},
                          {"..", ".."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.hood) + " / " + c.camera);
        auto hoodSettings = testHoodSettings();
        hoodSettings.serialNumber = c.hood;
        auto cameraSettings = testCameraSettings(48, 36);
        cameraSettings.serialNumber = c.camera;
        RealHood f(true, cameraSettings, hoodSettings);
        TolvarImager& imager = f.initialized();
        // Creating the bias succeeds even though it cannot be saved; the failed write is reported
        // only through the dialog checked next.
        EXPECT_TRUE(imager.createBias(&f.progress));
        EXPECT_TRUE(f.dialogs.lastText().startsWith("Could not write to ")) << f.dialogs.lastText().toStdString();
        EXPECT_TRUE(f.dialogs.lastText().endsWith(".xml to save bias information."));
        // Hands the imager a dark frame of the camera's 48 by 36 size directly, so that
        // writeDark() has something to store without an exposure being taken.
        imager.setDark(std::make_unique<OstrelNative::DarkCurrentReferenceImage>(
                           1000, OstrelNative::ImageSize{48, 36}, 4095),
                       QDateTime::currentDateTime());
        // Either outcome of writeDark() is accepted, since the check that counts is the list of
        // files below.
        try {
            imager.writeDark();
        } catch (const OstrelNative::Exception&) {
        }
        // Destroying the imager first brings in files written at its end of life, such as the
        // options, before the folder is listed.
        f.imager.reset();
        for (const QString& file : filesBelow(f.home.root())) {
            if (!file.startsWith("config/") && !file.startsWith("home/"))
                EXPECT_TRUE(file.startsWith("data/Ombrion/")) << file.toStdString();
        }
    }
}

// Lamps and application check -----------------------------------------------------

TEST(TolvarImagerLamps, LightSourcesLightTheirLampAndOnlyWarmUpWaits)
{
    struct Case
    {
        int lightSource;
        bool whiteTrans;
        bool warmUp;
        uint8_t lamps;
        int sleptMs;
    };
    // Lamp bits are 0x04 for the UV transilluminator, 0x02 for the white one and 0x01 for epi
    // white. Each switch waits 100 ms and a warm-up adds 3000, giving 3100. Source 0 skips the
    // warm-up even when asked, whereas the unknown source 7 lights nothing but still waits.
    const Case cases[] = {
        {0, true, true, 0x00, 100},     // nothing lit, no warm-up
        {1, false, true, 0x04, 3100},   // UV transilluminator
        {2, false, false, 0x04, 100},   // white from the conversion screen on the UV one
        {2, true, false, 0x02, 100},    // the white transilluminator
        {3, false, false, 0x01, 100},   // epi white
        {4, false, false, 0x04, 100},   // blue from the screen on the UV transilluminator
        {7, false, true, 0x00, 3100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lightSource);
        RealHood f;
        writeDataFile(f.home, "Ombrion/SIMHOOD-1/settings.xml",
                      options(c.whiteTrans ? "<Use_White_Trans>true</Use_White_Trans>" : ""));
        TolvarImager& imager = f.initialized();
        // Starting with all three lamps lit shows that the others are really switched off. The log
        // is cleared and the clock read afterwards, so only setLightSource() is measured.
        f.hood.setLamps(0x07);
        f.factory.script->written.clear();
        const auto before = f.clock.slept();
        imager.setLightSource(c.lightSource, c.warmUp);
        EXPECT_EQ(f.hood.lamps(), c.lamps);
        EXPECT_FALSE(f.hood.isImaging());
        EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(f.clock.slept() - before).count(), c.sleptMs);
        // All three lamps went off in the order UV, epi, white transilluminator.
        std::vector<uint8_t> keys;
        for (const auto& report : f.factory.script->written)
            if (report[1] == 3)
                keys.push_back(report[2]);
        // Stops this test before the range below could run past the end. Only the first three keys
        // are compared, because lighting the wanted lamp may add another key press.
        ASSERT_GE(keys.size(), 3u);
        EXPECT_EQ(std::vector<uint8_t>(keys.begin(), keys.begin() + 3), (std::vector<uint8_t>{1, 4, 8}));
    }
}

TEST(TolvarImagerLamps, DoorAndLampGuardsStopARunningOperation)
{
    RealHood f;
    TolvarImager& imager = f.initialized();
    f.hood.setLamps(0x04);
    // These checks return false when all is well and throw to stop the operation, so false here
    // means "carry on".
    EXPECT_FALSE(imager.checkDoorClosed());
    EXPECT_FALSE(imager.checkLampStillOn(1));
    // Only the UV lamp is lit, so source 3 passes although its own lamp is off: epi white is not
    // watched.
    EXPECT_FALSE(imager.checkLampStillOn(3));
    f.hood.setDoorOpen(true);
    const QString door = "Door has been opened during imaging!\nCanceling operation.";
    try {
        imager.checkDoorClosed();
        ADD_FAILURE() << "no exception";
    } catch (const OstrelNative::Exception& e) {
        EXPECT_EQ(e.message(), door);
    }
    // With the door closed again, an exception from here on can only come from the lamp that went
    // out. Source 2 is affected because this hood has no white transilluminator and takes its
    // white light from the UV lamp.
    f.hood.setDoorOpen(false);
    f.hood.setLamps(0x00);
    // UV light that went out counts as an opened door; blue light is not watched.
    EXPECT_THROW(imager.checkLampStillOn(2), OstrelNative::Exception);
    EXPECT_FALSE(imager.checkLampStillOn(4));
}

TEST(TolvarImagerApplications, CheckRefusesWhatTheHardwareLacks)
{
    struct Case
    {
        const char* options;
        int lightSource;
        int filter;
        bool accepted;
        const char* text;
    };
    // The two light source refusals use filter 0, so a missing filter cannot be the reason. Filter
    // 3 is refused with the default filters and accepted once Filter_2 mounts it.
    const Case cases[] = {
        {"<Use_White_Conversion>true</Use_White_Conversion>", 2, 1, true, ""},
        {"", 2, 0, false, "Tolvar\u2122 KQ+ does not support a white trans light source."},
        {"<Use_BlueConversion>false</Use_BlueConversion>", 4, 0, false,
         "Tolvar\u2122 KQ+ does not support a blue trans light source."},
        {"<Use_BlueConversion>true</Use_BlueConversion><Filter_2>2</Filter_2>", 4, 2, true, ""},
        {"", 1, 3, false, "Tolvar\u2122 KQ+ does not have a 630/30 Filter filter"},
        {"<Filter_2>3</Filter_2>", 1, 3, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        RealHood f;
        writeDataFile(f.home, "Ombrion/SIMHOOD-1/settings.xml", options(c.options));
        TolvarImager& imager = f.initialized();
        OmbrionApplication application(1, c.lightSource, c.filter);
        QWidget parent;
        EXPECT_EQ(imager.checkApplication(&application, &parent), c.accepted);
        EXPECT_EQ(f.dialogs.lastText(), QString::fromUtf8(c.text));
        // Without a parent the answer is the same and nothing is shown.
        f.dialogs.clear();
        EXPECT_EQ(imager.checkApplication(&application, nullptr), c.accepted);
        EXPECT_TRUE(f.dialogs.messages().isEmpty());
    }
}

// Camera set-up -------------------------------------------------------------------

TEST(TolvarImagerCamera, FastestReadoutIsChosenByItsWholeRate)
{
    struct Case
    {
        bool isKQ;
        std::vector<int> rates;
        int16_t fastest;
        int gain;
    };
    // If 70000 were cut to 16 bits it would become 70000 - 65536 = 4464, and 20000 at speed 1
    // would wrongly win. With equal rates the lower index is kept. The expected gain depends on
    // the type: 25 for type 2 and 2 for type 3.
    const Case cases[] = {
        {true, {10000, 40000}, 1, 25},
        {true, {40000, 10000}, 0, 25},
        // A rate above 32767 is still the fastest.
        {true, {70000, 20000}, 0, 25},
        {true, {20000, 20000}, 0, 25},
        // The chemiluminescence camera always reads out at speed 1.
        {false, {70000, 20000, 10000}, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rates[0]);
        auto settings = testCameraSettings(48, 36);
        settings.readoutRates = c.rates;
        RealHood f(c.isKQ, settings);
        TolvarImager& imager = f.initialized();
        // Each speed is tried once, then the fastest is selected (type 3 then
        // goes on to speed 1).
        const std::size_t tried = c.rates.size();
        // Guards the index used after the loop: the log must hold one entry for each speed tried
        // plus at least the final selection.
        ASSERT_GT(f.camera->speeds.size(), tried);
        for (std::size_t i = 0; i < tried; ++i)
            EXPECT_EQ(f.camera->speeds[i], static_cast<int16_t>(i));
        EXPECT_EQ(f.camera->speeds[tried], c.fastest);
        EXPECT_EQ(f.camera->gain(), c.gain);
        // The choice is made once; later set-ups only set gain and speed 1.
        f.camera->speeds.clear();
        // A gain that neither type uses is set on purpose, so the later check proves that
        // configureCamera() set it again.
        f.camera->setGain(1);
        imager.configureCamera();
        EXPECT_EQ(f.camera->speeds, c.isKQ ? std::vector<int16_t>{} : std::vector<int16_t>{1});
        EXPECT_EQ(f.camera->gain(), c.gain);
        if (!c.isKQ)
            EXPECT_EQ(f.camera->speed(), 1);
    }
}

TEST(TolvarImagerCamera, AHoodWithoutAnyCameraIsNotUsable)
{
    RealHood f(false);
    // Replaces the fixture's imager with one whose camera opener throws on each call, which makes
    // initialize() run through its full retry period.
    f.imager = std::make_unique<TolvarImager>(std::make_unique<OstrelNative::OmbrionDevice>(), false,
                                              [](int, const std::string&) -> std::unique_ptr<OstrelNative::Camera> {
                                                  throw OstrelNative::CameraException(L"no camera");
                                              });
    EXPECT_FALSE(f.imager->initialize());
    // After the failure the device has been given up too, so a hood without a camera is not left
    // half set up.
    EXPECT_EQ(f.imager->device(), nullptr);
    // About three seconds of retries, a tenth of a second apart.
    EXPECT_NEAR(std::chrono::duration_cast<std::chrono::milliseconds>(f.clock.slept()).count(), 3000, 100);
    TolvarImager simulated(nullptr, true);
    // A simulated imager has no hardware to set up and also answers false, so false alone does not
    // tell the two situations apart.
    EXPECT_FALSE(simulated.initialize());
}

// Field sizes and gel types -------------------------------------------------------

TEST(TolvarGelTypes, FieldWidthNamesAndSizes)
{
    // Indexed by id - 2, as gel ids start at 2: id 4 reads widths[2], which is 21.
    const float widths[] = {9, 15, 21, 25, 13, 15, 15, 9};
    for (int id = 2; id <= 9; ++id)
        EXPECT_EQ(TolvarImager::fieldWidthForGelType(id), widths[id - 2]) << id;
    // Ids just outside 2 to 9 give an empty name and a zero size, and do not fail.
    for (int id : {-1, 0, 1, 10}) {
        EXPECT_TRUE(TolvarImager::gelTypeName(id).isEmpty()) << id;
        EXPECT_EQ(TolvarImager::gelSize(id), std::make_pair(0, 0));
    }
    EXPECT_EQ(TolvarImager::gelTypeName(9), "Varnel Mini-KARVIK Gel");
    EXPECT_EQ(TolvarImager::gelSize(9), TolvarImager::gelSize(2));
    EXPECT_EQ(TolvarImager::gelSize(7), std::make_pair(15, 10));
}

TEST(TolvarGelTypes, ChoiceListsTheCategorysGelsAndKeepsTheUsersChoice)
{
    auto ids = [](const QComboBox& box) {
        QList<int> result;
        for (int i = 0; i < box.count(); ++i)
            result << box.itemData(i).toInt();
        return result;
    };
    // Index changes seen on a box.
    auto counter = [](QComboBox& box) {
        // The count is shared because the connected lambda holds its own copy of the pointer; both
        // sides must see the same number.
        auto count = std::make_shared<int>(0);
        QObject::connect(&box, QOverload<int>::of(&QComboBox::currentIndexChanged), [count](int) { ++*count; });
        return count;
    };
    QComboBox box;
    const auto changes = counter(box);
    TolvarImager::populateGelTypes(&box, 2, 4);
    // The order is that of the list on screen and not of the ids; id 9 stands right after id 2,
    // which has the same size.
    EXPECT_EQ(ids(box), QList<int>({6, 7, 8, 2, 9, 3, 4, 5}));
    EXPECT_EQ(box.itemText(0), "Varnel Mini SolvoAgarose Gel");
    EXPECT_EQ(box.currentText(), "Varnel KARVIK Sorra Gel");

    struct Refill
    {
        int current;   // -1 for a new box
        int category;
        int keep;
        int expected;
    };
    // A current gel that the new category also offers stays selected, even against keep: with 3
    // selected and keep 5 the result is 3. A keep of 0 drops the selection, so the first entry is
    // chosen: 2 for category 1, 6 for the others. Gel 7 is not in category 1, so that row falls
    // back to 2 although keep names it as well.
    const Refill refills[] = {
        {-1, 1, 7, 2}, {-1, 0, 1, 6}, {-1, 2, 0, 6}, {3, 2, 5, 3}, {3, 1, 9, 3}, {3, 1, 0, 2}, {3, 0, 0, 6}, {7, 1, 7, 2},
    };
    for (const Refill& r : refills) {
        QComboBox refilled;
        if (r.current >= 0) {
            TolvarImager::populateGelTypes(&refilled, 2, r.current);
            ASSERT_EQ(refilled.currentData().toInt(), r.current);
        }
        // Connected after the first fill, so it counts only what the refill does.
        const auto spy = counter(refilled);
        TolvarImager::populateGelTypes(&refilled, r.category, r.keep);
        EXPECT_EQ(refilled.currentData().toInt(), r.expected) << r.current << " " << r.category << " " << r.keep;
        EXPECT_EQ(refilled.count(), r.category == 1 ? 5 : 8);
        // The selection may differ after a refill, yet no index change is signalled. Code
        // connected to the box therefore has to read the new choice itself.
        EXPECT_EQ(*spy, 0);
    }
    EXPECT_EQ(*changes, 0);
}

// Built-in applications -----------------------------------------------------------

TEST(TolvarImagerApplications, BuiltInGroupsFollowTheHardware)
{
    // The expected rows show how hardware steers the offers. Applications 2 to 5 use UV light with
    // filter 1 in the first case, but blue light with filter 2 in the second. Application 23,
    // which needs no light source, appears only for type 3. White light applications such as 10 to
    // 13 are offered alike with a white transilluminator or a conversion screen.
    struct Case
    {
        const char* name;
        bool isKQ;
        const char* options;
        QStringList groups[3];
    };
    // id:light source:filter:flat type
    const Case cases[] = {
        {"filter 1 only, no white light", true, "<Use_White_Trans>false</Use_White_Trans>",
         {{"1:1:1:1", "2:1:1:0", "3:1:1:0", "4:1:1:0", "5:1:1:0", "6:1:1:1"},
          {"15:1:1:1", "37:1:1:1", "17:1:1:1", "18:1:1:1", "22:1:1:1"},
          {"25:3:1:0", "26:1:1:0", "27:1:1:0", "28:1:1:0", "32:1:1:0", "33:1:1:0", "34:1:1:0", "42:1:1:0"}}},
        {"560/50 only and a blue screen", true,
         "<Use_White_Trans>false</Use_White_Trans><Use_BlueConversion>true</Use_BlueConversion>"
         "<Filter_1>2</Filter_1>",
         {{"2:4:2:0", "3:4:2:0", "4:4:2:0", "5:4:2:0"},
          {"15:1:2:1", "37:1:1:1", "18:1:1:1"},
          {"25:3:0:0", "27:1:2:0"}}},
        {"white light only, chemiluminescence", false, "<Use_White_Trans>true</Use_White_Trans><Filter_1>0</Filter_1>",
         {{"10:2:0:0"}, {"11:2:0:0", "12:2:0:0", "13:2:0:0", "16:2:0:0"}, {"23:0:0:0", "25:3:0:0"}}},
        {"520/30 and 630/30 with a conversion screen", false,
         "<Use_White_Trans>false</Use_White_Trans><Use_White_Conversion>true</Use_White_Conversion>"
         "<Filter_1>4</Filter_1><Filter_2>3</Filter_2>",
         {{"1:1:3:1", "6:1:3:1", "10:2:0:0"},
          {"11:2:0:0", "12:2:0:0", "13:2:0:0", "16:2:0:0"},
          {"23:0:0:0", "25:3:0:0", "26:1:4:0", "28:1:3:0", "32:1:4:0", "33:1:4:0", "34:1:4:0", "42:1:4:0"}}},
    };
    const QString names[] = {"Nucleic Acid Gels", "Protein Gels", "Blots"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryHome home;
        auto imager = simulatedWith(home, c.isKQ, c.options);
        // The name and group arrays here have three entries each, so raising kBuiltInGroupCount
        // means extending them as well.
        for (int kind = 0; kind < TolvarImager::kBuiltInGroupCount; ++kind) {
            const auto group = imager->builtInApplications(kind);
            ASSERT_NE(group, nullptr);
            EXPECT_EQ(group->name(), names[kind]);
            QStringList rows;
            for (int i = 0; i < group->count(); ++i) {
                // The cast to the derived type is needed to reach the light source, filter and
                // flat type, which the row text is built from.
                const auto* a = dynamic_cast<const OmbrionApplication*>(group->at(i));
                ASSERT_NE(a, nullptr);
                EXPECT_EQ(a->name(), Application::applicationName(a->id()));
                rows << QStringLiteral("%1:%2:%3:%4").arg(a->id()).arg(a->lightSource()).arg(a->filter()).arg(a->flatType());
            }
            EXPECT_EQ(rows, c.groups[kind]) << kind;
        }
        // An index just past the last group gives null and not an empty group.
        EXPECT_EQ(imager->builtInApplications(3), nullptr);
    }
}

TEST(TolvarImagerApplications, LookupByIdCopiesTheFirstOffer)
{
    TemporaryHome home;
    auto kq = simulatedWith(home, true, "");
    auto kqt = simulatedWith(home, false, "");
    EXPECT_EQ(kq->builtInApplication(43), nullptr);
    // Application 23 is chemiluminescence, which type 2 does not offer; the same id is found on
    // type 3 below.
    EXPECT_EQ(kq->builtInApplication(23), nullptr);
    const auto chemi = kqt->builtInApplication(23);
    ASSERT_NE(chemi, nullptr);
    EXPECT_EQ(dynamic_cast<const OmbrionApplication&>(*chemi).binning(), 2);
    const auto coomassie = kq->builtInApplication(11);
    ASSERT_NE(coomassie, nullptr);
    EXPECT_EQ(coomassie->colormap(), 2);
    EXPECT_TRUE(coomassie->invertData());
    EXPECT_FALSE(coomassie->blackIsZero());
    EXPECT_FALSE(kq->builtInApplication(1)->invertData());
}

// Acquired image --------------------------------------------------------------------

TEST(TolvarAcquiredImage, FourteenBitDataFillsSixteenBits)
{
    // The 16383 given here is the image's maximum value, from which the scaling starts.
    RawImage image(OstrelNative::ImageSize{5, 1}, 16383);
    const uint16_t in[] = {0, 1000, 16382, 16383, 65535};
    // Values are multiplied by 4, so 1000 becomes 4000 and 16382 becomes 65528. The maximum,
    // 16383, goes to 65535 and not to 65532, so saturated pixels reach the new ceiling. An input
    // of 65535 lies above the maximum; 4 times it is 262140, of which the low 16 bits are 65532.
    const uint16_t out[] = {0, 4000, 65528, 65535, 65532};
    {
        // The inner scope ends this claim before scaleTo16Bits() works on the same image.
        OstrelNative::RawImageClaim claim(image);
        std::copy(std::begin(in), std::end(in), claim.data());
    }
    TolvarImager::scaleTo16Bits(image);
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(pixel(image, x, 0), out[x]) << in[x];
    EXPECT_EQ(image.maxValue(), 65535);
    EXPECT_EQ(image.dataCeiling(), 65535);
}

TEST(TolvarAcquiredImage, SimulatedFrameBrightnessNoiseAndField)
{
    QImage picture(64, 48, QImage::Format_Grayscale8);
    // Columns alternate between black and white, so one frame shows both ends of the brightness
    // range. Rows are reached through scanLine(), since QImage may pad them.
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.scanLine(y)[x] = x % 2 ? 255 : 0;
    TemporaryHome home;
    TolvarImager imager(nullptr, true);
    struct Case
    {
        double factor;
        int blackLow, blackHigh, whiteLow, whiteHigh;
    };
    // White is 255 * 16 = 4080 plus up to 16 of noise, which stays within 4096. A factor of 0.25
    // halves the signal and the noise, to 2040 and 8, and does not quarter them.
    const Case cases[] = {{1.0, 0, 16, 4080, 4096}, {0.25, 0, 8, 2040, 2048}};
    for (const Case& c : cases) {
        const auto frame = imager.simulatedFrame(picture, c.factor, 0.0f);
        ASSERT_EQ(frame->width(), 64);
        EXPECT_EQ(frame->maxValue(), 4096);
        EXPECT_TRUE(frame->zeroIsBlack());
        std::set<uint16_t> blacks;
        for (int y = 0; y < 48; ++y) {
            for (int x = 0; x < 64; ++x) {
                const uint16_t v = pixel(*frame, x, y);
                if (x % 2) {
                    EXPECT_GE(v, c.whiteLow);
                    EXPECT_LE(v, c.whiteHigh);
                } else {
                    EXPECT_GE(v, c.blackLow);
                    EXPECT_LE(v, c.blackHigh);
                    blacks.insert(v);
                }
            }
        }
        // Several different black values show that noise is added pixel by pixel; a constant
        // offset would give only one.
        EXPECT_GT(blacks.size(), 4u);
    }
    // The same seed gives the same frame.
    imager.setSimulationSeed(5);
    const auto first = imager.simulatedFrame(picture, 1.0, 0.0f);
    // Reseeded before the second frame, because making the first one has already used up random
    // numbers.
    imager.setSimulationSeed(5);
    const auto second = imager.simulatedFrame(picture, 1.0, 0.0f);
    // The length is in bytes: 64 by 48 pixels of two bytes each.
    EXPECT_EQ(std::memcmp(OstrelNative::RawImageConstClaim(*first).data(), OstrelNative::RawImageConstClaim(*second).data(),
                          64 * 48 * 2),
              0);

    // A field twice the picture's own shows it at half size on black; half
    // the field shows its centre enlarged.
    QImage white(1392, 1040, QImage::Format_Grayscale8);
    white.fill(255);
    const auto wide = imager.simulatedFrame(white, 1.0, 27.84f);
    EXPECT_EQ(wide->width(), 1392);
    EXPECT_LE(pixel(*wide, 10, 10), 16);
    EXPECT_GE(pixel(*wide, 696, 520), 4080);
    const auto narrow = imager.simulatedFrame(white, 1.0, 6.96f);
    EXPECT_EQ(narrow->height(), 1040);
    // The enlarged centre fills the frame right into the corner, so no black border may remain.
    EXPECT_GE(pixel(*narrow, 0, 0), 4080);
}

TEST(TolvarAcquiredImage, PhysicalSizeAndAttributes)
{
    RealHood f;
    TolvarImager& real = f.initialized();
    OmbrionApplication ethidium(1, 1, 1);
    ethidium.setFlatType(1);
    // The raw frame is moved into the call, and the returned plain pointer is owned by the caller,
    // hence the unique_ptr.
    std::unique_ptr<ScanImage> image(real.createScanImage(
        std::make_unique<RawImage>(OstrelNative::ImageSize{1392, 1040}, 65535), 2.5, 21.0f, &ethidium));
    // The field width is in centimetres, so 21 gives 210 mm. The height keeps the pixel ratio: 210
    // * 1040 / 1392 is about 156.9 mm.
    EXPECT_FLOAT_EQ(image->widthMm(), 210.0f);
    EXPECT_NEAR(image->heightMm(), 156.9f, 0.05f);
    EXPECT_EQ(image->units(), "Int");
    EXPECT_EQ(image->acquisitionType(), 2);
    EXPECT_EQ(attributeText(*image, AttributeSerialNumber), "SIMHOOD-1");
    // No flats are stored and no dark was taken.
    EXPECT_EQ(attributeText(*image, AttributeFlatField), "(none)");
    EXPECT_EQ(attributeText(*image, AttributeDarkType), "(none)");

    TemporaryHome home;
    TolvarImager simulated(nullptr, false);
    struct Case
    {
        int binning;
        float field;
        const char* binningText;
    };
    // The three fields differ, yet each row expects 30 by 20 mm: a simulated image uses a fixed
    // 0.1 mm a pixel, here for 300 by 200 pixels, and ignores the field.
    for (const Case& c : {Case{1, 21.0f, "(none)"}, Case{3, 9.0f, "3x3"}, Case{2, 0.0f, "2x2"}}) {
        OmbrionApplication application(33, 1, 4);
        application.setBinning(c.binning);
        std::unique_ptr<ScanImage> sim(simulated.createScanImage(
            std::make_unique<RawImage>(OstrelNative::ImageSize{300, 200}, 65535), 0.5, c.field, &application));
        EXPECT_FLOAT_EQ(sim->widthMm(), 30.0f);
        EXPECT_FLOAT_EQ(sim->heightMm(), 20.0f);
        QStringList keys;
        for (const ScanAttribute& a : sim->attributes())
            keys << a.key;
        QStringList expected{"imager", "image_date", "exposure_time", "serial_number", "software_version",
                             "application", "excitation_source", "emission_filter"};
        // Binning is recorded only when pixels were actually combined, so 1 leaves the attribute
        // out altogether.
        if (c.binning > 1)
            expected << "binning";
        EXPECT_EQ(keys, expected);
        EXPECT_EQ(attributeText(*sim, AttributeImager), "Brannoc\u2122 KQT+");
        EXPECT_EQ(attributeText(*sim, AttributeSerialNumber), "VL-SIMULATED");
        EXPECT_EQ(attributeText(*sim, AttributeSoftwareVersion), "3.0");
        EXPECT_EQ(attributeText(*sim, AttributeApplication), "Alexa 488");
        EXPECT_EQ(attributeText(*sim, AttributeExcitationSource), "UV Trans illumination");
        EXPECT_EQ(attributeText(*sim, AttributeEmissionFilter), "520/30 Filter");
        EXPECT_EQ(attributeText(*sim, AttributeBinning), c.binningText);
    }
}

TEST(TolvarAcquiredImage, FlatNamedForTheLightPathThatCorrectedIt)
{
    struct Case
    {
        int lightSource;
        int flatType;
        bool whiteConversion;
        std::vector<int> stored;
        const char* name;
    };
    // A special flat is used only if the light path calls for it and that kind is stored: 1 is
    // Orange, 5 Blue and 6 White, which also needs the conversion screen. Otherwise the choice is
    // Lens, even in the last row, where kind 2 is not stored.
    const Case cases[] = {
        {1, 1, false, {1, 2}, "Orange"},
        {1, 0, false, {1, 2}, "Lens"},
        {1, 1, false, {2}, "Lens"},
        {4, 0, false, {2, 5}, "Blue"},
        {4, 0, false, {2}, "Lens"},
        {2, 0, true, {2, 6}, "White"},
        {2, 0, false, {2, 6}, "Lens"},
        {3, 0, false, {5, 6}, "Lens"},
    };
    for (const Case& c : cases) {
        OmbrionApplication application(1, c.lightSource, 1);
        application.setFlatType(c.flatType);
        // Stands in for the store of flats, so the choice can be tested without any calibration
        // files.
        const auto has = [&c](int kind) { return std::find(c.stored.begin(), c.stored.end(), kind) != c.stored.end(); };
        EXPECT_EQ(TolvarImager::flatName(TolvarImager::flatKindFor(&application, c.whiteConversion, has)), c.name)
            << c.lightSource << " " << c.flatType;
    }
    EXPECT_EQ(TolvarImager::flatName(3), "Unknown");
}

TEST(TolvarAcquiredImage, SimulationPictureOfEachApplication)
{
    EXPECT_EQ(TolvarImager::applicationPixmap(23), ":/commonQt/KQT_Blot_Image.png");
    EXPECT_EQ(TolvarImager::applicationPixmap(1), ":/commonQt/KQ_DNA_Image.png");
    EXPECT_EQ(TolvarImager::applicationPixmap(11), ":/commonQt/KQ_Protein_Image.png");
    // An id that belongs to no application still gets a picture, the protein one.
    EXPECT_EQ(TolvarImager::applicationPixmap(2000), ":/commonQt/KQ_Protein_Image.png");
}

// Reservation and the manager's factory -------------------------------------------

TEST(TolvarImagerReservation, OpenTwiceIsRefusedAndBothHoodTypesAreSimulated)
{
    TemporaryHome home;
    ProductionImagerFactory factory;
    for (int type : {2, 3}) {
        std::unique_ptr<Imager> imager(factory.createSimulatedImager(type, nullptr));
        ASSERT_NE(imager, nullptr);
        EXPECT_EQ(imager->imagerType(), type);
        EXPECT_TRUE(imager->isSimulated());
        // A simulated imager passes the calibration check with no flats stored and without a
        // parent widget.
        EXPECT_TRUE(imager->checkCalibration(nullptr));
        EXPECT_FALSE(imager->isOpen());
        imager->open();
        EXPECT_TRUE(imager->isOpen());
        try {
            // The second open() must throw and name the imager. The failed attempt leaves the
            // reservation in place, so one close() is enough to free it.
            imager->open();
            ADD_FAILURE() << "opened twice";
        } catch (const OstrelNative::Exception& e) {
            EXPECT_EQ(e.message(), imager->typeName() + " is already in use");
        }
        imager->close();
        EXPECT_FALSE(imager->isOpen());
    }
    // The display name carries the trademark sign, while the key is the plain form without it.
    EXPECT_EQ(TolvarImager::displayNameOf(2), "Tolvar\u2122 KQ+");
    EXPECT_EQ(TolvarImager::keyOf(3), "Brannoc KQT+");
}
