// The hood imagers taking pictures: the simulated accumulation series on the
// manual clock, the sums and the accumulation on scripted frames, and the
// run image on the device layer's simulated hood, which must be dark again
// after every way out.
#include "TolvarFixtures.h"
#include "FakeLucam.h"
#include "NimbraFakes.h"

#include "cameras/LumeneraCamera.h"

#include "corrections/DeveloperSwitches.h"
#include "document/ScanAttribute.h"
#include "document/ScanImage.h"
#include "protocols/Application.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Gives -1 for a null image or one without an exposure time, a value no series posts, so a missing
// time fails the comparison instead of crashing the test.
double exposureOf(const ScanImage* image)
{
    QVariant value;
    return image && image->attribute(AttributeExposureTime, value) ? value.toDouble() : -1.0;
}

// Packs the values into a one-row image whose width is their count. maxValue goes to the image's
// constructor alone; the copy does not clamp the values to it.
std::unique_ptr<OstrelNative::RawImage> frameOf(const std::vector<uint16_t>& values, uint16_t maxValue)
{
    auto image = std::make_unique<OstrelNative::RawImage>(
        OstrelNative::ImageSize{static_cast<int>(values.size()), 1}, maxValue);
    OstrelNative::RawImageClaim claim(*image);
    std::copy(values.begin(), values.end(), claim.data());
    return image;
}

std::vector<uint16_t> pixelsOf(const OstrelNative::RawImage& image)
{
    OstrelNative::RawImageConstClaim claim(image);
    return std::vector<uint16_t>(claim.data(), claim.data() + image.pixelCount());
}

// Installs developer switches for one scope. The destructor installs a default set, not the one
// that was there before, so scopes must not be nested. It also runs when an ASSERT leaves the test
// early, which keeps a switch from reaching the next test.
struct DeveloperSwitchScope
{
    explicit DeveloperSwitchScope(const std::map<std::string, std::string>& settings)
    {
        OstrelNative::installDeveloperSwitches({true, settings});
    }
    ~DeveloperSwitchScope() { OstrelNative::installDeveloperSwitches({}); }
};

} // namespace

// The arguments 10, 60 and 6 give images at 10, 20 and so on up to 60 s. Each posted image carries
// the time accumulated so far, not the 10 s added since the one before. The imager is built
// without a device, and the time passes on the manual clock.
TEST(TolvarSeries, SimulatedChemiSeriesPostsEachAccumulatedTimeAndWaitsForTheChoice)
{
    TemporaryHome home;
    ScopedDeviceClock clock;
    TolvarImager imager(nullptr, false);
    std::unique_ptr<Application> chemi = imager.builtInApplication(TolvarImager::kChemiApplicationId);
    ASSERT_NE(chemi, nullptr);
    FakeRunState state;
    // The user picks an image once the series is complete.
    state.skipWhen = [](const FakeRunState& s) { return !s.posts.empty() && s.posts.back().lastInSeries; };

    // acquire returns true on failure, so false means that the series went through, the choice at
    // its end included.
    EXPECT_FALSE(imager.acquire(10.0, 60.0, 6, 10.0f, chemi.get(), state, true));
    const std::vector<ScanImage*> results = state.results();
    ASSERT_EQ(results.size(), 6u);
    std::vector<double> seconds;
    // A post need not carry an image. The new time is already in the list when the flag is
    // compared, so lastInSeries must be set on the sixth image and on none before it.
    for (const PostedUpdate& p : state.posts) {
        if (p.result) {
            seconds.push_back(exposureOf(p.result.get()));
            EXPECT_EQ(p.lastInSeries, seconds.size() == 6u);
        }
    }
    EXPECT_EQ(seconds, (std::vector<double>{10, 20, 30, 40, 50, 60}));
    EXPECT_TRUE(state.posts.front().restartClock);
    EXPECT_EQ(state.waitingNotices, 1);
    // The whole series took its sixty seconds on the device clock, not more.
    EXPECT_GE(state.elapsedMs(), 60000);
    EXPECT_LT(state.elapsedMs(), 60500);
}

// One, zero and a negative count take the same way out: acquire returns true, lastError holds the
// reason and nothing has been posted, so the refusal comes before the series begins.
TEST(TolvarSeries, FewerThanTwoImagesAreRefusedWithTheirReason)
{
    TemporaryHome home;
    ScopedDeviceClock clock;
    TolvarImager imager(nullptr, false);
    for (int count : {1, 0, -3}) {
        FakeRunState state;
        EXPECT_TRUE(imager.acquire(10.0, 60.0, count, 10.0f, nullptr, state, true)) << count;
        EXPECT_EQ(imager.lastError(), "A signal accumulation series needs at least 2 images.");
        EXPECT_TRUE(state.posts.empty());
    }
}

// One accumulator, empty at first, carries the sums from call to call, and each call overwrites
// its frame with the sum so far less 100 per exposure. The second pixel shows it: 5000 - 100 =
// 4900, 10000 - 200 = 9800, then 19000 - 300 = 18700, which is cut to 16383.
TEST(TolvarSeries, AccumulationKeepsSaturationAndSubtractsTheBiasOfEveryImage)
{
    std::vector<uint32_t> accumulator;
    // Three exposures of five pixels, bias 100 per exposure.
    const std::vector<std::vector<uint16_t>> exposures = {
        {100, 5000, 16383, 200, 0},
        {100, 5000, 10, 16000, 0},
        {100, 9000, 10, 16000, 0},
    };
    const std::vector<std::vector<uint16_t>> expected = {
        {0, 4900, 16383, 100, 0},          // the third pixel is full scale for good
        {0, 9800, 16383, 16000, 0},        // 16200 less 200
        {0, 16383, 16383, 16383, 0},       // limited to 14 bits; never below 0
    };
    for (std::size_t i = 0; i < exposures.size(); ++i) {
        // The frames are labelled 65535 while the expected limit is 16383, so the limit does not
        // come from the frame.
        auto image = frameOf(exposures[i], 65535);
        TolvarImager::accumulateExposure(accumulator, *image, static_cast<int>(i) + 1, 100);
        EXPECT_EQ(pixelsOf(*image), expected[i]) << "image " << i + 1;
    }
}

// Up to sixteen 12-bit frames fit into sixteen bits and the sum keeps its own ceiling: 4 * 4095 =
// 16380, 16 * 4095 = 65520. Twenty frames could reach 81900, so their sum is scaled down and the
// ceiling becomes 65535. A single frame keeps its values.
TEST(TolvarSums, AveragedExposuresAreLimitedAndScaledToSixteenBits)
{
    struct Case
    {
        int count;
        int bitDepth;
        uint16_t value;
        uint16_t ceiling;
        uint16_t expected;
    };
    // For 20 frames this is 65535 / (16380 + 65535), about 0.80004, so twenty times 1000 becomes
    // 16000 after truncation.
    const double f20 = 65535.0 / (4095.0 * (20 - 16) + 65535.0);
    const Case cases[] = {
        {1, 12, 1000, 4095, 1000},
        {4, 12, 4094, 16380, 16376},
        {16, 12, 4094, 65520, 65504},
        {20, 12, 1000, 65535, static_cast<uint16_t>(20000 * f20)},
        {1, 14, 16000, 16383, 16000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        std::vector<std::unique_ptr<OstrelNative::RawImage>> images;
        const uint16_t maxv = static_cast<uint16_t>((1u << c.bitDepth) - 1);
        // The third pixel is at full scale in the first frame and 0 in the others. A plain sum of
        // four would leave it at 4095, so the expected 16380 shows that saturation in one exposure
        // is carried over.
        for (int i = 0; i < c.count; ++i)
            images.push_back(frameOf({c.value, 0, static_cast<uint16_t>(i == 0 ? maxv : 0)}, maxv));
        TolvarImager::sumExposures(images, c.bitDepth);
        ASSERT_EQ(images.size(), 1u);
        EXPECT_EQ(images[0]->maxValue(), c.ceiling);
        EXPECT_EQ(images[0]->dataCeiling(), c.ceiling);
        // A pixel saturated in one exposure is at the ceiling in the sum.
        EXPECT_EQ(pixelsOf(*images[0]), (std::vector<uint16_t>{c.expected, 0, c.ceiling}));
    }
}

// The run image on the simulated hood --------------------------------------------------


namespace {

// Writes the focus calibration before initialising, so that it is on disk when the imager starts.
// The reference from imager() and hooks that capture the run are good only while the HoodRun
// lives.
struct HoodRun
{
    explicit HoodRun(bool isKQ = true) : f(isKQ)
    {
        f.writeFocusCalibration();
        f.initialized();
    }
    TolvarImager& imager() { return *f.imager; }
    RealHood f;
};

} // namespace

// The bias is measured first because the expected values are built from it. The first pixel, b /
// 2, would fall below zero and must stop at 0; 500 loses b; 16383 and 20000 stay, being at or
// above 14-bit full scale. Of the values tried for NO_BIAS, 1 turns the subtraction off, while
// empty, 0 and x leave it on.
TEST(TolvarSums, BiasSparesSaturatedPixelsAndHonoursTheDeveloperSwitch)
{
    HoodRun run;
    ASSERT_TRUE(run.imager().createBias(&run.f.progress));
    const uint16_t b = run.imager().bias1();
    ASSERT_GT(b, 0);
    struct Case
    {
        const char* noBias;
        bool subtracted;
    };
    for (const Case& c : {Case{"", true}, Case{"0", true}, Case{"1", false}, Case{"x", true}}) {
        SCOPED_TRACE(c.noBias);
        DeveloperSwitchScope switches(std::map<std::string, std::string>{{"NO_BIAS", c.noBias}});
        auto image = frameOf({static_cast<uint16_t>(b / 2), 500, 16383, 20000}, 65535);
        run.imager().subtractBias(*image, 1);
        const std::vector<uint16_t> expected =
            c.subtracted ? std::vector<uint16_t>{0, static_cast<uint16_t>(500 - b), 16383, 20000}
                         : std::vector<uint16_t>{static_cast<uint16_t>(b / 2), 500, 16383, 20000};
        EXPECT_EQ(pixelsOf(*image), expected);
    }
}

// failed and result are separate because a stop by the user is neither a failure nor an image: the
// call returns false, as on success, but posts no result. An opened door returns true and sets
// lastError. Each case starts on a fresh hood and must leave the lamps off and imaging ended.
TEST(TolvarRunImage, EveryPathEndsDarkWithOrWithoutAnImage)
{
    struct Case
    {
        const char* name;
        int lightSource;
        bool automatic;
        int stopAtMs; // -1 never
        bool openDoorOnExposure;
        bool failed;
        bool result;
    };
    const Case cases[] = {
        {"manual UV", 1, false, -1, false, false, true},
        {"automatic epi white", 3, true, -1, false, false, true},
        {"chemiluminescence", 0, false, -1, false, false, true},
        {"stopped while warming up", 1, false, 5000, false, false, false},
        {"door opened while exposing", 3, false, -1, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HoodRun run;
        OmbrionApplication application(QStringLiteral("Mine"), c.lightSource, 0);
        FakeRunState state;
        // A stop at 5000 ms falls within the ten seconds of lamp warm-up, before the exposure has
        // begun.
        if (c.stopAtMs >= 0)
            state.stopWhen = [&c](const FakeRunState& s) { return s.elapsedMs() >= c.stopAtMs; };
        if (c.openDoorOnExposure)
            run.f.camera->setExposureStartHook([&run](int) { run.f.hood.setDoorOpen(true); });
        const bool failed =
            run.imager().acquireWithExposureSearch(c.automatic, 0, 12.0f, &application, state, true, 1500);
        EXPECT_EQ(failed, c.failed);
        if (c.failed)
            EXPECT_EQ(run.imager().lastError(), "Door has been opened during imaging!\nCanceling operation.");
        EXPECT_EQ(state.results().size(), c.result ? 1u : 0u);
        EXPECT_EQ(run.f.hood.lamps(), 0);
        EXPECT_FALSE(run.f.hood.isImaging());
    }
}

TEST(TolvarRunImage, ManualExposureWarmsTheLampForTenSecondsFirst)
{
    HoodRun run;
    OmbrionApplication application(QStringLiteral("Mine"), 1, 0);
    FakeRunState state;
    // Stays at -1 if the hook never runs, so the lower bound below also fails when no exposure was
    // started.
    int64_t exposureStartMs = -1;
    run.f.camera->setExposureStartHook([&](int) { exposureStartMs = state.elapsedMs(); });
    EXPECT_FALSE(run.imager().acquireWithExposureSearch(false, 0, 12.0f, &application, state, true, 1500));
    EXPECT_GE(exposureStartMs, 10000);
    EXPECT_TRUE(state.posted("Exposing image..."));
    EXPECT_TRUE(state.posted("Warming up light source"));
    EXPECT_TRUE(state.posted("Exposing...(1.500 sec)"));
    ASSERT_EQ(state.results().size(), 1u);
    EXPECT_DOUBLE_EQ(exposureOf(state.results()[0]), 1.5);
}

// The image records the dark reference and the flat the imager holds; the
// developer switches add no rows of their own.
TEST(TolvarRunImage, TheRecordedCorrectionsFollowWhatTheImagerHolds)
{
    struct Case
    {
        const char* switchKey; // null: no switch
        bool withDark;
        const char* darkType;  // null: no attribute
        const char* flatField;
    };
    const Case cases[] = {
        {nullptr, true, "Referenced", nullptr},
        {nullptr, false, nullptr, nullptr},
        {"NO_DARK", true, "Referenced", nullptr},
        {"NO_BIAS", false, nullptr, nullptr},
        {"NO_FLAT", false, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.switchKey ? c.switchKey : "none");
        HoodRun run;
        ASSERT_TRUE(run.imager().createBias(&run.f.progress));
        // The dark is 48 x 36 while the image below is 4 x 3: the attribute follows from a dark
        // being held, not from its size matching.
        if (c.withDark)
            run.imager().setDark(std::make_unique<OstrelNative::DarkCurrentReferenceImage>(
                                     20000, OstrelNative::ImageSize{48, 36}, 4095),
                                 QDateTime::currentDateTime());
        std::map<std::string, std::string> settings;
        if (c.switchKey)
            settings[c.switchKey] = "1";
        DeveloperSwitchScope switches(settings);
        OmbrionApplication application(QStringLiteral("Mine"), 3, 0);
        std::unique_ptr<ScanImage> image(run.imager().createScanImage(
            std::make_unique<OstrelNative::RawImage>(OstrelNative::ImageSize{4, 3}, 4095), 1.0, 10.0f, &application));
        QVariant value;
        EXPECT_EQ(image->attribute(AttributeDarkType, value), c.darkType != nullptr);
        if (c.darkType)
            EXPECT_EQ(value.toString(), c.darkType);
        EXPECT_EQ(image->attribute(AttributeFlatField, value), c.flatField != nullptr);
        if (c.flatField)
            EXPECT_EQ(value.toString(), c.flatField);
    }
}

TEST(TolvarSeries, RealSeriesInTheDarkPostsAccumulatedTimesAndEndsWithImagingOff)
{
    HoodRun run(false);
    // Lamps are lit before the series starts, so the zeros recorded below show that the series
    // turned them off itself.
    run.f.hood.setLamps(0x05);
    OmbrionApplication chemi(QStringLiteral("Chemi"), 0, 0);
    FakeRunState state;
    std::vector<uint32_t> exposures;
    // Read at the start of each exposure, because the state after the run would not tell what the
    // frames saw. The number of entries also fixes one exposure per posted image.
    run.f.camera->setExposureStartHook([&](int) { exposures.push_back(run.f.hood.lamps()); });
    state.skipWhen = [](const FakeRunState& s) { return !s.posts.empty() && s.posts.back().lastInSeries; };
    EXPECT_FALSE(run.imager().acquire(2.0, 6.0, 3, 12.0f, &chemi, state, true));
    std::vector<double> seconds;
    for (const PostedUpdate& p : state.posts)
        if (p.result)
            seconds.push_back(exposureOf(p.result.get()));
    EXPECT_EQ(seconds, (std::vector<double>{2, 4, 6}));
    // Every exposure was taken with all lamps off.
    EXPECT_EQ(exposures, (std::vector<uint32_t>{0, 0, 0}));
    EXPECT_EQ(state.waitingNotices, 1);
    EXPECT_FALSE(run.f.hood.isImaging());
    ASSERT_FALSE(state.results().empty());
    EXPECT_EQ(state.results().back()->rawImage()->maxValue(), 65535);
}

// The library of a Lumenera-type camera writes its whole format into whatever
// buffer it is given, here 8 x 6 pixels (96 bytes) where a 2 x 2 binned frame
// would be 24 bytes.
TEST(TolvarRunImage, ABinningTheCameraCannotDoIsRefusedInWordsAndAWholeFrameFits)
{
    FakeLucam library;
    library.add(7, 666, 8, 6);
    RealHood f;
    // The factory has to be set before initialized(), where the imager gets its camera.
    f.otherCamera = [] { return std::make_unique<OstrelNative::LumeneraCamera>(); };
    TolvarImager& imager = f.initialized();
    ASSERT_FALSE(imager.camera()->supportsBinning());
    const QString refusal = QStringLiteral("Tolvar%1 KQ+ does not support a binning of 2x2.").arg(QChar(0x2122));

    OmbrionApplication binned(QStringLiteral("Binned"), 0, 0);
    binned.setBinning(2);
    QWidget window;
    // The refusal is tried at three entries. The check with a window shows the text in a dialog;
    // the single image and the series refuse by themselves and leave it in lastError, so skipping
    // the check does not lead to a frame.
    EXPECT_FALSE(imager.checkApplication(&binned, &window));
    EXPECT_EQ(f.dialogs.lastText(), refusal);
    FakeRunState single;
    EXPECT_TRUE(imager.acquireWithExposureSearch(false, 0, 12.0f, &binned, single, false, 100));
    EXPECT_EQ(imager.lastError(), refusal);
    FakeRunState series;
    EXPECT_TRUE(imager.acquireSeries(1.0, 2.0, 2, 12.0f, &binned, series, false));
    EXPECT_EQ(imager.lastError(), refusal);
    EXPECT_EQ(library.count("takeFastFrame"), 0);
    EXPECT_EQ(f.hood.lamps(), 0);

    // No binning is set here, and the same imager takes the full frame, so the refusals above do
    // not block a later run.
    OmbrionApplication whole(QStringLiteral("Whole"), 0, 0);
    EXPECT_TRUE(imager.checkApplication(&whole, nullptr));
    FakeRunState run;
    ASSERT_FALSE(imager.acquireWithExposureSearch(false, 0, 12.0f, &whole, run, false, 100))
        << imager.lastError().toStdString();
    ASSERT_EQ(run.results().size(), 1u);
    EXPECT_EQ(run.results()[0]->width(), 8);
    EXPECT_EQ(run.results()[0]->height(), 6);
}

// A camera that says it bins but reports the whole sensor's bytes: the imager
// believes the report, not its own arithmetic, and gives it no buffer.
TEST(TolvarRunImage, AFrameTheCameraReportsLargerThanTheBufferIsNeverStarted)
{
    // Lets the base class set the exposure up and then overwrites the byte count. For the 48 x 36
    // sensor that gives 2 * 48 * 36 = 3456 bytes, four times the 864 that 24 x 18 pixels need.
    class WholeFrameCamera : public ThermalHoodCamera
    {
    public:
        using ThermalHoodCamera::ThermalHoodCamera;
        void setupExposure(uint32_t exposureMs, bool shutter, uint16_t x, uint16_t y, uint16_t width, uint16_t height,
                           uint16_t binX, uint16_t binY, uint32_t& byteCount) override
        {
            ThermalHoodCamera::setupExposure(exposureMs, shutter, x, y, width, height, binX, binY, byteCount);
            // Has to follow the base call, which is given the same reference and would otherwise
            // put its own count there.
            byteCount = 2u * this->width() * this->height();
        }
    };
    RealHood f(false);
    WholeFrameCamera* camera = nullptr;
    f.otherCamera = [&] {
        auto made = std::make_unique<WholeFrameCamera>(f.hood, testCameraSettings(48, 36));
        camera = made.get();
        return made;
    };
    TolvarImager& imager = f.initialized();
    ASSERT_NE(camera, nullptr);
    OmbrionApplication binned(QStringLiteral("Binned"), 0, 0);
    binned.setBinning(2);
    // The check passes because the camera says it can bin, so the refusal must come from the
    // acquisition itself, once the byte count is known.
    EXPECT_TRUE(imager.checkApplication(&binned, nullptr));
    FakeRunState state;
    EXPECT_TRUE(imager.acquireWithExposureSearch(false, 0, 12.0f, &binned, state, false, 100));
    EXPECT_EQ(imager.lastError(), "The camera would deliver 3456 bytes for an image of 24 x 18 pixels.");
    // Asked of the camera too, because an exposure started and then aborted could already have
    // written into the buffer.
    EXPECT_EQ(camera->exposuresStarted(), 0);
    EXPECT_EQ(f.hood.lamps(), 0);
    EXPECT_FALSE(f.hood.isImaging());
}
