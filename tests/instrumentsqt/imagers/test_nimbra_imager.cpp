/*
 * Drives a Nimbra imager through reference files, exposures, gel activation, camera loss and
 * simulation, with fakes standing in for the controller, the camera and the device clock. A
 * typical test installs developer switches, builds a RealImager that hands its fakes to the imager
 * and keeps raw pointers to them, then passes a FakeRunState to acquire or runActivation and reads
 * back the posts, the results and the controller log. Both calls return true for a failure and
 * false for success, a stop or a skip, whereas initialize returns true for success. The switches
 * are program-wide state, while a RealImager brings its own temporary home and clock.
 */
#include "FakeLucam.h"
#include "NimbraFakes.h"
#include "ScopedDeviceClock.h"
#include "ScriptedDialogs.h"
#include "TemporaryHome.h"

#include "imagers/NimbraCalibrationFiles.h"
#include "imagers/NimbraImager.h"
#include "imagers/PendrelTraySettingsIF.h"
#include "imagers/ProductionImagerFactory.h"

#include "corrections/DeveloperSwitches.h"
#include "exposure/AutoExposure.h"
#include "document/ScanImage.h"
#include "widgets/CommonResources.h"

#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sys/resource.h>

namespace {

using Options = std::map<std::string, std::string>;

// Keeps a set of developer switches in force for one scope. The destructor installs an empty set,
// not the one found before, so an object nested inside another would also end the outer one's
// switches. Create it ahead of the imager, so that the switches already hold during
// initialization.
struct DeveloperOptions
{
    explicit DeveloperOptions(const std::map<std::string, std::string>& settings)
    {
        OstrelNative::installDeveloperSwitches({true, settings});
    }
    ~DeveloperOptions() { OstrelNative::installDeveloperSwitches({}); }
};

// A real imager on the scripted controller and camera.
// An exposure search that proposes the exposures it is given, one per frame,
// and ends after the last.
class ScriptedSearch : public OstrelNative::AutoExposure
{
public:
    explicit ScriptedSearch(std::vector<uint32_t> next) : AutoExposure(0.85, 0.001, 4095, 0.01, 0.01), mNext(next) {}
    // A false return asks for another frame at the exposure just written; true ends the search and
    // leaves the exposure as it came in. With {400}, the first call writes 400 and returns false,
    // and the second returns true, so 400 ms stays the final exposure.
    bool step(const OstrelNative::RawImage&, uint32_t& exposure, uint32_t) override
    {
        if (mStep >= mNext.size())
            return true;
        exposure = mNext[mStep++];
        return false;
    }

private:
    std::vector<uint32_t> mNext;
    std::size_t mStep = 0;
};

// Replaces two decisions of the imager, the exposure search and whether frames are averaged, so
// that a test fixes both. The rest of the acquisition is the imager's own code.
class ScriptedSearchImager : public NimbraImager
{
public:
    using NimbraImager::NimbraImager;
    // Read when a search is created, so a test may fill it after the imager has been built. Left
    // empty, the search ends at its first step and keeps the exposure it was given.
    std::vector<uint32_t> exposures;
    bool averaging = false;
    bool averagingEnabled(const Application*, uint32_t) const override { return averaging; }

protected:
    // A new search for each call, because a ScriptedSearch remembers its position and cannot be
    // rewound.
    OstrelNative::AutoExposure* createAutoExposure(int) const override { return new ScriptedSearch(exposures); }
};

// Owns an initialized imager together with the surroundings it needs. The camera callback captures
// this, so the object must stay where it was built and must not be copied or moved.
struct RealImager
{
    explicit RealImager(uint16_t width = 16, uint16_t height = 120, std::string cameraSerial = "CAM-7")
    {
        auto device = std::make_unique<FakeNimbraController>();
        // The pointer is taken before the controller moves into the imager. From then on the
        // imager owns it, and the pointer is valid only as long as the imager is.
        controller = device.get();
        controller->setEvenFlat(width, height);
        // The camera is made on demand, when the imager calls back, and the callback stores its
        // address in the camera member. A test can therefore use that member only after initialize
        // has succeeded.
        imager = std::make_unique<ScriptedSearchImager>(
            std::move(device), [this, width, height, cameraSerial](const std::string&) {
                auto made = std::make_unique<FakeNimbraCamera>(width, height, cameraSerial);
                camera = made.get();
                return std::unique_ptr<OstrelNative::Camera>(std::move(made));
            });
        // A constructor cannot use the ASSERT macros, since they return from the function, so a
        // failed start is recorded and the test goes on.
        EXPECT_TRUE(imager->initialize());
    }

    // Member order matters: the home and the clock are built before the imager and destroyed after
    // it, so the imager never outlives the folder or the time source it runs on.
    TemporaryHome home;
    ScopedDeviceClock clock;
    FakeNimbraController* controller = nullptr;
    FakeNimbraCamera* camera = nullptr;
    std::unique_ptr<ScriptedSearchImager> imager;
};

QString text(const ScanImage& image, int id)
{
    QVariant value;
    return image.attribute(id, value) ? value.toString() : QStringLiteral("(none)");
}

// Builds the bytes of a dark reference file: 32 bytes of serial number, 4 bytes of exposure in
// milliseconds in the machine's byte order, then 2 bytes for each pixel.
QByteArray darkFile(const std::string& serial, uint32_t exposure, int pixels)
{
    QByteArray bytes = NimbraCalibrationFiles::serialField(serial);
    bytes.append(reinterpret_cast<const char*>(&exposure), 4);
    // Both bytes of a pixel are 5, so each pixel reads 0x0505, or 1285. That is far from the 20 of
    // a newly exposed dark, so the two cannot be confused.
    bytes.append(QByteArray(2 * pixels, '\x05'));
    return bytes;
}

// Creates missing folders first, because a new home may not have them yet. The assertion leaves
// only this helper when the file does not open; the calling test continues.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that is missing or cannot be opened reads as empty, so callers see no difference between
// that and a file of zero length.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The field is 32 bytes with the last kept for the zero, so 31 characters of a longer serial
// number survive and 40 are cut to 31.
TEST(NimbraCalibrationFiles, SerialFieldIsBoundedAndZeroEnded)
{
    const QByteArray longField = NimbraCalibrationFiles::serialField(std::string(40, 'S'));
    ASSERT_EQ(longField.size(), 32);
    EXPECT_EQ(longField.at(31), '\0');
    EXPECT_EQ(NimbraCalibrationFiles::serialFieldText(longField.constData()), std::string(31, 'S'));
    // A field without any zero is read only up to its end.
    const QByteArray full(32, 'X');
    EXPECT_EQ(NimbraCalibrationFiles::serialFieldText(full.constData()), std::string(32, 'X'));
    // Bytes after the first zero are padding.
    QByteArray padded = NimbraCalibrationFiles::serialField("AB");
    padded[5] = 'Z';
    EXPECT_EQ(NimbraCalibrationFiles::serialFieldText(padded.constData()), "AB");
}

// The flat is switched off, so the dark reference is the only calibration at work. It is reused
// only when its serial number matches and its length is exact; one byte too many is enough to have
// it exposed again.
TEST(NimbraCalibrationFiles, DarkFileOfTheFullSensorIsWrittenAndOthersAreRebuilt)
{
    DeveloperOptions options(Options{{"NO_FLAT", "1"}});
    const int pixels = 1392 * 1040;

    struct Case
    {
        const char* name;
        QByteArray before; // empty: no file
        bool darkExposed;
    };
    // The last case holds 8000 ms where a new dark takes 10000 ms, so the background time in the
    // result shows which of the two was used. The short file has its whole header but only half of
    // the pixel bytes.
    const Case cases[] = {
        {"no file", {}, true},
        {"another camera", darkFile("CAM-OTHER", 10000, pixels), true},
        {"short file", darkFile("CAM-7", 10000, pixels).left(36 + pixels), true},
        {"long file", darkFile("CAM-7", 10000, pixels) + "x", true},
        {"this camera", darkFile("CAM-7", 8000, pixels), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RealImager fresh(1392, 1040);
        // Asked for after the RealImager is built, so that the path is worked out with its
        // temporary home in place.
        const QString path = NimbraCalibrationFiles::darkFilePath();
        if (!c.before.isEmpty())
            writeFile(path, c.before);
        else
            QFile::remove(path);
        // A file written again keeps its mode; a new one gets a data file's.
        const QFileDevice::Permissions modeBefore = QFile::permissions(path);
        FakeRunState state;
        ASSERT_FALSE(fresh.imager->acquire(false, state, 0, 500)) << fresh.imager->lastError().toStdString();
        EXPECT_EQ(state.posted("Dark Imaging..."), c.darkExposed);
        EXPECT_EQ(state.posted("Reading dark image from disk..."), !c.darkExposed);
        const QByteArray after = readFile(path);
        // 36 header bytes and 2 bytes for each of 1392 x 1040 pixels: 36 + 2895360 = 2895396.
        ASSERT_EQ(after.size(), 2895396);
        if (c.darkExposed) {
            EXPECT_EQ(NimbraCalibrationFiles::serialFieldText(after.constData()), "CAM-7");
            // Lowest byte first, 10 27 00 00 is 0x2710, an exposure of 10000 ms. The first pixel,
            // 14 00, is the dark level of 20.
            EXPECT_EQ(after.mid(32, 4), QByteArray::fromHex("10270000"));
            EXPECT_EQ(after.mid(36, 2), QByteArray::fromHex("1400"));
            const QFileDevice::Permissions rw664 = QFileDevice::ReadOwner | QFileDevice::WriteOwner
                | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther;
            const QFileDevice::Permissions user = QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
            // The user bits are masked out because Qt reports them for whoever runs the test, on
            // top of the owner bits. Without the mask the comparison with 0664 would fail.
            EXPECT_EQ(QFile::permissions(path) & ~user, c.before.isEmpty() ? rw664 : modeBefore & ~user);
        } else {
            // A reused dark must leave its file byte for byte as it was, including the exposure of
            // 8000 ms.
            EXPECT_EQ(after, c.before);
        }
        ASSERT_EQ(state.results().size(), 1u);
        EXPECT_EQ(text(*state.results()[0], AttributeRefBkgdTime).toDouble(), c.darkExposed ? 10.0 : 8.0);
    }
}

// The dark file needs about 2.9 MB, so a limit of 1 MB makes the write fail partway. The old
// content must survive that, even though it belongs to another camera and is of no use to this
// run.
TEST(NimbraCalibrationFiles, FailedDarkWriteKeepsTheOldFileAndFailsTheStep)
{
    DeveloperOptions options(Options{{"NO_FLAT", "1"}});
    RealImager r(1392, 1040);
    const QString path = NimbraCalibrationFiles::darkFilePath();
    const QByteArray old = darkFile("CAM-OTHER", 10000, 1392 * 1040);
    // Written before the limit is set, because this file is itself larger than 1 MB.
    writeFile(path, old);

    // Files may not grow past 1 MB for the length of the step.
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limited = saved;
    // Only the soft limit is lowered. The hard limit stays, so an ordinary process can raise the
    // soft one again afterwards.
    limited.rlim_cur = 1 << 20;
    setrlimit(RLIMIT_FSIZE, &limited);
    FakeRunState state;
    const bool failed = r.imager->acquire(false, state, 0, 500);
    // Restored before any expectation is checked, since the limit covers every file this process
    // writes.
    setrlimit(RLIMIT_FSIZE, &saved);

    EXPECT_TRUE(failed);
    EXPECT_EQ(r.imager->lastError(), "Could not write to DARK.DAT to save dark information.\nFile too large");
    EXPECT_EQ(readFile(path), old);
    EXPECT_EQ(r.controller->log.last(), "lamps off");
}

// The flat file holds a 32-byte serial number, a 2-byte length and then the data. When it cannot
// be used, the flat is read from the controller and the file is written again.
TEST(NimbraCalibrationFiles, SubFlatFileIsReusedOnlyWhenWholeAndOfThisCamera)
{
    DeveloperOptions options(Options{{"NO_DARK", "1"}});
    struct Case
    {
        const char* name;
        // A function and not fixed bytes, because the content depends on the flat held by the
        // controller of the RealImager, which is built anew for each case.
        std::function<QByteArray(const std::vector<uint8_t>&)> file;
        bool fromController;
    };
    auto file = [](const std::string& serial, uint16_t length, const std::vector<uint8_t>& data) {
        QByteArray bytes = NimbraCalibrationFiles::serialField(serial);
        bytes.append(reinterpret_cast<const char*>(&length), 2);
        bytes.append(reinterpret_cast<const char*>(data.data()), static_cast<int>(data.size()));
        return bytes;
    };
    // The last case declares one byte more than the file has. Its serial number is right, so only
    // the length check can turn it away.
    const Case cases[] = {
        {"no file", [](const std::vector<uint8_t>&) { return QByteArray(); }, true},
        {"this camera", [&](const std::vector<uint8_t>& d) { return file("CAM-7", uint16_t(d.size()), d); }, false},
        {"another camera", [&](const std::vector<uint8_t>& d) { return file("CAM-9", uint16_t(d.size()), d); }, true},
        {"length past the end", [&](const std::vector<uint8_t>& d) { return file("CAM-7", uint16_t(d.size() + 1), d); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RealImager r;
        const QString path = NimbraCalibrationFiles::subFlatFilePath();
        const QByteArray before = c.file(r.controller->subFlat);
        if (before.isEmpty())
            QFile::remove(path);
        else
            writeFile(path, before);
        FakeRunState state;
        ASSERT_FALSE(r.imager->acquire(false, state, 0, 500)) << r.imager->lastError().toStdString();
        EXPECT_EQ(r.controller->subFlatReads, c.fromController ? 1 : 0);
        EXPECT_EQ(state.posted("Transferring flat field information..."), c.fromController);
        // The end state is the same in all four cases: a reused file is unchanged, and a missing
        // or rejected one has been replaced by this camera's flat.
        EXPECT_EQ(readFile(path), file("CAM-7", uint16_t(r.controller->subFlat.size()), r.controller->subFlat));
        ASSERT_EQ(state.results().size(), 1u);
        EXPECT_EQ(text(*state.results()[0], AttributeFlatField), "Applied");
    }
}

// The serial number is checked on the controller's flat as well as on the file. With no other
// source left, the run fails rather than giving an image without the correction.
TEST(NimbraCalibrationFiles, ControllerFlatOfAnotherCameraFailsTheStep)
{
    RealImager r;
    r.controller->subFlatSerial = "CAM-OLD";
    FakeRunState state;
    EXPECT_TRUE(r.imager->acquire(false, state, 0, 500));
    EXPECT_EQ(r.imager->lastError(),
              QStringLiteral("Vostrin Nimbra%1 Imager does not have correct flat field information.").arg(QChar(0x2122)));
    EXPECT_TRUE(state.results().empty());
}

TEST(NimbraAcquisition, CorrectionsFollowTheDeveloperOptions)
{
    // Frames are 100 + row on a 16 x 120 sensor; the dark (20 at 10 s) takes 1
    // off at 0.5 s; the flat is even; the crop keeps rows 50 to 69 of 120.
    struct Case
    {
        std::map<std::string, std::string> options;
        bool invert;
        int rows;
        int firstValue; // first row of the result, after the half turn
        const char* darkType;
        const char* flatField;
    };
    // First values come from the last row kept. Cropped, that is row 69: 100 + 69 - 1 = 168, or
    // 4095 - 168 = 3927 inverted. NO_CROP alone still gives 20 rows while the flat is applied; it
    // takes NO_FLAT as well to get all 120.
    const Case cases[] = {
        {{}, false, 20, 99 + 69, "Referenced", "Applied"},
        {{}, true, 20, 4095 - (99 + 69), "Referenced", "Applied"},
        {{{"NO_DARK", "1"}}, false, 20, 100 + 69, "(none)", "Applied"},
        {{{"NO_FLAT", "1"}}, false, 20, 99 + 69, "Referenced", "Disabled"},
        {{{"NO_CROP", "1"}}, false, 20, 99 + 69, "Referenced", "Applied"},
        {{{"NO_FLAT", "1"}, {"NO_CROP", "1"}}, false, 120, 99 + 119, "Referenced", "Disabled"},
        {{{"NO_FLAT", "1"}, {"NO_CROP", "1"}, {"NO_DARK", "1"}}, true, 120, 4095 - (100 + 119), "(none)", "Disabled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.options.size() << " options, invert " << c.invert << ", " << c.rows);
        DeveloperOptions options(c.options);
        RealImager r;
        FakeRunState state;
        state.protocol.application()->setInvertData(c.invert);
        ASSERT_FALSE(r.imager->acquire(false, state, 0, 500)) << r.imager->lastError().toStdString();
        ASSERT_EQ(state.results().size(), 1u);
        const ScanImage& image = *state.results()[0];
        ASSERT_EQ(image.height(), c.rows);
        EXPECT_EQ(image.width(), 16);
        OstrelNative::RawImageConstClaim pixels(*image.rawImage());
        // Index 0 is the first pixel of the first row and 16 * 5 the first pixel of row 5. In the
        // first case they hold 168 and 163, and inverting reverses their order.
        EXPECT_EQ(pixels.data()[0], c.firstValue);
        // The half turn puts the sensor's lower rows first: values fall down the image.
        if (c.invert)
            EXPECT_LT(pixels.data()[0], pixels.data()[16 * 5]);
        else
            EXPECT_GT(pixels.data()[0], pixels.data()[16 * 5]);
        EXPECT_EQ(text(image, AttributeDarkType), c.darkType);
        EXPECT_EQ(text(image, AttributeFlatField), c.flatField);
        EXPECT_EQ(text(image, AttributeSerialNumber), "NM-0042");
        EXPECT_EQ(text(image, AttributeExposureTime).toDouble(), 0.5);
        // 16 pixels across give 1.6 mm, so a pixel is 0.1 mm wide here.
        EXPECT_FLOAT_EQ(image.widthMm(), 1.6f);
        EXPECT_EQ(image.acquisitionType(), 1);
        EXPECT_EQ(r.controller->log.last(), "lamps off");
    }
}

// The light source needs 30 s before an exposure search, and whole seconds of activation in the
// same run count toward it: 30 - 10 leaves 20, 30 - 0 leaves 30, and 150 s leave nothing to wait
// for.
TEST(NimbraAcquisition, WarmUpOfTheExposureSearchCountsTheActivation)
{
    DeveloperOptions options(Options{{"NO_DARK", "1"}, {"NO_FLAT", "1"}});
    struct Case
    {
        const char* name;
        int activationSeconds;   // -1: no activation
        int64_t skipActivationAt; // ms, -1 never
        float warmUp;             // 0: none
    };
    const Case cases[] = {
        {"after a whole 150 s activation", 150, -1, 0.0f},
        {"activation skipped after 10 s", 150, 10000, 20.0f},
        {"activation skipped in its first second", 150, 500, 30.0f},
        {"no activation", -1, -1, 30.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RealImager r;
        FakeRunState state;
        state.protocol.setEnableActivation(c.activationSeconds > 0);
        if (c.activationSeconds > 0) {
            const int64_t skipAt = c.skipActivationAt;
            state.skipWhen = [skipAt](const FakeRunState& s) { return skipAt >= 0 && s.elapsedMs() >= skipAt; };
            ASSERT_FALSE(r.imager->runActivation(c.activationSeconds, state));
            // The condition would still be true during the acquisition, since elapsed time keeps
            // growing, so it is cleared to leave the search undisturbed.
            state.skipWhen = nullptr;
        }
        // The run stops as soon as the search posts its first exposure.
        state.stopWhen = [](const FakeRunState& s) { return s.posted("Auto Exposing...(0.200 sec)"); };
        // The activation has posted to the same state, so the scan for the warm-up begins after
        // its messages.
        const std::size_t before = state.posts.size();
        ASSERT_FALSE(r.imager->acquire(true, state, 0, -1)) << r.imager->lastError().toStdString();
        // Stays 0 when no warm-up is posted, which is what the case of a whole activation expects.
        float warmUp = 0.0f;
        for (std::size_t i = before; i < state.posts.size(); ++i)
            if (state.posts[i].message == "Warming up light source")
                warmUp = state.posts[i].progress;
        EXPECT_EQ(warmUp, c.warmUp);
        EXPECT_TRUE(state.results().empty());
    }
}

TEST(NimbraAcquisition, AutomaticExposureShowsEachStepAndCorrectsTheLastFrame)
{
    // Frames are 100 + row on a 16 x 120 sensor; the search goes 200 -> 400 ms
    // and ends there. The dark (20 at 10 s) takes 1 off at 0.4 s.
    struct Case
    {
        Options options;
        bool invert;
        int rows;
        int firstValue;
    };
    // The dark takes off 20 * 0.4 / 10 = 0.8, which counts as 1, so the values match those at 0.5
    // s. Unlike in a manual exposure, NO_CROP alone gives all 120 rows here. NO_INVERT outweighs
    // the application's own setting.
    const Case cases[] = {
        {{}, false, 20, 99 + 69},
        {{}, true, 20, 4095 - (99 + 69)},
        {{{"NO_CROP", "1"}}, false, 120, 99 + 119},
        {{{"NO_INVERT", "1"}}, true, 20, 99 + 69},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.options.size() << " options, invert " << c.invert);
        DeveloperOptions options(c.options);
        RealImager r;
        // One proposal means two frames, the starting one at 200 ms and one at 400 ms. The second
        // call of the search ends it, and the 400 ms frame becomes the result.
        r.imager->exposures = {400};
        FakeRunState state;
        state.protocol.application()->setInvertData(c.invert);
        ASSERT_FALSE(r.imager->acquire(true, state, 0, -1)) << r.imager->lastError().toStdString();
        EXPECT_EQ(r.camera->exposures.back(), 400u);
        EXPECT_EQ(state.count("Auto Exposing...(0.200 sec)", false), 1);
        EXPECT_EQ(state.count("Auto Exposing...(0.400 sec)", true), 1);
        EXPECT_EQ(state.count("Auto Exposing...(0.400 sec)", false), 1);
        ASSERT_EQ(state.results().size(), 1u);
        const ScanImage& image = *state.results()[0];
        ASSERT_EQ(image.height(), c.rows);
        OstrelNative::RawImageConstClaim pixels(*image.rawImage());
        EXPECT_EQ(pixels.data()[0], c.firstValue);
        EXPECT_EQ(text(image, AttributeExposureTime).toDouble(), 0.4);
        EXPECT_EQ(r.controller->log.last(), "lamps off");
    }
}

// A plain mean would hide the saturation: one 4095 among nine values of 160 averages to about 553.
// The pixel must read 4095, so that it is still recognised as saturated.
TEST(NimbraAcquisition, AveragedFramesKeepAPixelSaturatedInAnyOfThem)
{
    // Sensor pixel (0, 60) saturates in one frame; after the crop (rows 50 to
    // 69) and the half turn it is pixel (15, 9) of the 16 x 20 result.
    struct Case
    {
        const char* count; // IMG_AVG_CNT, empty for the default of 10
        int saturatedFrame;
        int frames;
    };
    // Frames count from 0, so the cases place the saturation in the first, a middle and the last
    // frame, besides a run of a single frame.
    const Case cases[] = {{"", 7, 10}, {"", 0, 10}, {"1", 0, 1}, {"3", 2, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " / " << c.saturatedFrame);
        DeveloperOptions options(Options{{"NO_DARK", "1"}, {"NO_FLAT", "1"}, {"IMG_AVG_CNT", c.count}});
        RealImager r;
        r.imager->averaging = true;
        r.camera->saturatedFrame = c.saturatedFrame;
        r.camera->saturatedPixel = 60 * 16;
        FakeRunState state;
        ASSERT_FALSE(r.imager->acquire(false, state, 0, 500)) << r.imager->lastError().toStdString();
        EXPECT_EQ(r.camera->framesDone, c.frames);
        ASSERT_EQ(state.results().size(), 1u);
        const ScanImage& image = *state.results()[0];
        ASSERT_EQ(image.height(), 20);
        OstrelNative::RawImageConstClaim pixels(*image.rawImage());
        // The crop turns row 60 into row 10, and the half turn sends (0, 10) to (15 - 0, 19 - 10)
        // = (15, 9). Its neighbour at column 14 comes from the same sensor row and keeps the plain
        // 160.
        EXPECT_EQ(pixels.data()[9 * 16 + 15], 4095);
        EXPECT_EQ(pixels.data()[9 * 16 + 14], 100 + 60);
        EXPECT_EQ(pixels.data()[0], 100 + 69);
        // The progress value covers the frames after the first at 0.5 s each: 4.5 for ten frames,
        // 1.0 for three and 0 for one.
        for (const PostedUpdate& p : state.posts)
            if (p.message == "Optimizing Image")
                EXPECT_FLOAT_EQ(p.progress, (c.frames - 1) * 0.5f);
        // The loop above passes when there is no such message at all, so its presence is checked
        // separately.
        EXPECT_TRUE(state.posted("Optimizing Image"));
    }
}

// A stop is not an error, so acquire returns false; the empty results show that the run ended
// early. The wait must notice the stop within a second, and the lamps must still be switched off.
TEST(NimbraAcquisition, StopDuringWarmUpPostsNoImage)
{
    DeveloperOptions options(Options{{"NO_DARK", "1"}, {"NO_FLAT", "1"}});
    RealImager r;
    FakeRunState state;
    state.stopWhen = [](const FakeRunState& s) { return s.posted("Warming up light source"); };
    EXPECT_FALSE(r.imager->acquire(true, state, 0, -1));
    EXPECT_TRUE(state.results().empty());
    EXPECT_FALSE(state.posted("Auto Exposing...(0.200 sec)"));
    EXPECT_LT(state.elapsedMs(), 1000);
    EXPECT_EQ(r.controller->log.last(), "lamps off");
}

TEST(NimbraAcquisition, ReadoutSpeedWithTheHighestRateAboveSixteenBits)
{
    // 40000 would read as negative in 16 bits; a tie keeps the lower index.
    TemporaryHome home;
    ScopedDeviceClock clock;
    FakeNimbraCamera* camera = nullptr;
    NimbraImager imager(std::make_unique<FakeNimbraController>(), [&camera](const std::string&) {
        auto made = std::make_unique<FakeNimbraCamera>(16, 120, "CAM-7");
        // Set before the camera is handed over, because the imager chooses its readout speed while
        // it initializes. Index 1 wins over index 3, which has the same rate.
        made->rates = {20000, 40000, 30000, 40000};
        camera = made.get();
        return std::unique_ptr<OstrelNative::Camera>(std::move(made));
    });
    ASSERT_TRUE(imager.initialize());
    EXPECT_EQ(camera->speed(), 1);
}

// The search fails only when the time is used up. The user is then told once in a dialog, and
// later requests for a frame return null.
TEST(NimbraImagerReservation, MissingCameraIsRetriedForTwentySecondsThenReported)
{
    TemporaryHome home;
    ScopedDeviceClock clock;
    ScriptedDialogs dialogs;
    const auto start = clock.now();
    int attempts = 0;
    NimbraImager imager(std::make_unique<FakeNimbraController>(), [&attempts](const std::string& serial) {
        EXPECT_EQ(serial, "CAM-7");
        ++attempts;
        throw OstrelNative::Exception(L"No camera");
        // Never reached, but it gives the lambda its return type; without it the lambda would
        // return void and could not serve as a camera factory.
        return std::unique_ptr<OstrelNative::Camera>();
    });
    EXPECT_FALSE(imager.initialize());
    EXPECT_EQ(clock.elapsedMilliseconds(start), 20000);
    // One attempt at the start and one after each 100 ms up to 20000 ms: 200 + 1.
    EXPECT_EQ(attempts, 201);
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_TRUE(dialogs.messages()[0].text.startsWith("Could not see a camera associated with this imager."));
    EXPECT_EQ(imager.acquireRawFrame(100), nullptr);
}

TEST(NimbraImagerReservation, OpenCloseAndIdentityWithoutPolling)
{
    // Without a controller the imager is a simulated one, which needs no initialize before it can
    // be opened.
    NimbraImager simulated;
    EXPECT_TRUE(simulated.isSimulated());
    EXPECT_FALSE(simulated.isOpen());
    simulated.open();
    EXPECT_TRUE(simulated.isOpen());
    // Opening twice is an error, but opening again after a close works, as the next lines show.
    EXPECT_THROW(simulated.open(), OstrelNative::Exception);
    simulated.close();
    EXPECT_FALSE(simulated.isOpen());
    simulated.open();
    EXPECT_TRUE(simulated.isOpen());
    EXPECT_FALSE(simulated.isDoorOpen());
    EXPECT_EQ(simulated.serialNumber(), "VL-SIMULATED");
    EXPECT_EQ(simulated.cameraSerialNumber(), "VL-CAM-SIMULATED");
    EXPECT_EQ(simulated.flatVersion(), "SIM-FLAT");
    EXPECT_EQ(simulated.firmwareVersion(), "1.0");

    RealImager r;
    r.imager->open();
    EXPECT_TRUE(r.imager->isOpen());
    r.imager->close();
    EXPECT_FALSE(r.imager->isOpen());
    EXPECT_EQ(r.imager->serialNumber(), "NM-0042");
    EXPECT_EQ(r.imager->cameraSerialNumber(), "CAM-7");
    EXPECT_EQ(r.imager->firmwareVersion(), "2.11");
    auto raw = r.imager->acquireRawFrame(100);
    ASSERT_NE(raw, nullptr);
    // A raw frame has the full height of the sensor; the crop to 20 rows belongs to acquire.
    EXPECT_EQ(raw->height(), 120);
    EXPECT_EQ(raw->maxValue(), 4095);
    Application gel(43);
    Application other(2);
    EXPECT_TRUE(r.imager->checkApplication(&gel, nullptr));
    EXPECT_FALSE(r.imager->checkApplication(&other, nullptr));
}

// A frame the camera reports as failed, after the library's time-out, ends
// every wait of the imager with the camera's reason and the lamps off; the
// next try takes its frame.
TEST(NimbraFailedFrame, EveryWaitEndsWithTheCamerasReasonAndTheNextFrameWorks)
{
    struct Case
    {
        const char* name;
        bool darkFirst;     // a run made the dark reference before
        int64_t failsByMs;  // exposure and the library's time-out
        bool lit;           // the step switches the lamps
        // True when the step gave its frame.
        std::function<bool(RealImager&)> take;
    };
    // True only for a run that neither failed nor ended without its image.
    auto run = [](RealImager& r) {
        FakeRunState state;
        return !r.imager->acquire(false, state, 0, 500) && state.results().size() == 1;
    };
    // The limit is the exposure plus 3000 ms of time-out: 13000 ms for the dark, 3500 for the
    // image and 3250 for the preview. The single frame does not touch the lamps, so the log is not
    // checked for it.
    const Case cases[] = {
        {"dark frame of a run", false, 10000 + 3000, true, run},
        {"image of a run", true, 500 + 3000, true, run},
        {"activation preview", true, 250 + 3000, true,
         [](RealImager& r) {
             FakeRunState state;
             return !r.imager->runActivation(1, state) && state.count("Activating Gel...", true) == 1;
         }},
        {"warm-up tool frame", false, 100 + 3000, false,
         [](RealImager& r) { return r.imager->acquireRawFrame(100) != nullptr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RealImager r;
        // With the dark already made, the next frame taken is the image or the preview, so the
        // failure hits that wait and not the one for the dark.
        if (c.darkFirst)
            ASSERT_TRUE(run(r));
        r.camera->failNextFrames = 1;
        // Counted after the preparing run, so the check below sees just the abort caused by the
        // failed frame.
        const int aborts = r.camera->aborts;
        const auto start = r.clock.now();
        EXPECT_FALSE(c.take(r));
        // The extra 100 ms leave room for the steps in which the imager polls.
        EXPECT_LE(r.clock.elapsedMilliseconds(start), c.failsByMs + 100);
        EXPECT_EQ(r.imager->lastError(), "The camera could not read out the image.\nThe camera function timed out.");
        EXPECT_EQ(r.camera->aborts, aborts + 1);
        if (c.lit)
            EXPECT_EQ(r.controller->log.last(), "lamps off");
        // The same step on the same imager, with no new initialize, because one failed frame must
        // not leave it unusable.
        EXPECT_TRUE(c.take(r)) << r.imager->lastError().toStdString();
    }
}

// Two Lumenera cameras on one computer, this imager's listed second. After a
// disconnection the retry takes its picture with this imager's camera,
// wherever the library now lists it, or with none.
TEST(NimbraImagerCamera, ARetryAfterADisconnectionUsesTheImagersOwnCameraOrNone)
{
    TemporaryHome home;
    ScopedDeviceClock clock;
    FakeLucam library;
    library.add(100, 666, 16, 120);
    library.add(200, 666, 16, 120);
    // The different levels tell which camera took a picture: the frame holds a sixteenth of the
    // raw value, so 0x2000 arrives as 0x200, while the other camera would give 0x100.
    library.camera(100).rawValue = 0x1000;
    library.camera(200).rawValue = 0x2000;
    auto device = std::make_unique<FakeNimbraController>();
    device->cameraSerial = "200";
    NimbraImager imager(std::move(device));
    ASSERT_TRUE(imager.initialize());
    auto firstPixel = [](const std::unique_ptr<OstrelNative::RawImage>& frame) {
        OstrelNative::RawImageConstClaim claim(*frame);
        return claim.data()[0];
    };
    const QString disconnected = "The API failed to access the property. Most likely, the camera was disconnected "
                                 "or the system was in sleep mode.\nPlease try again.";

    auto frame = imager.acquireRawFrame(100);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(firstPixel(frame), 0x200);

    // Replugged with the other camera listed first.
    library.unplug(200);
    EXPECT_EQ(imager.acquireRawFrame(100), nullptr);
    EXPECT_EQ(imager.lastError(), disconnected);
    // The order of the list is swapped, so an imager that remembered its camera by position would
    // now pick the wrong one.
    library.replug({200, 100});
    frame = imager.acquireRawFrame(100);
    ASSERT_NE(frame, nullptr) << imager.lastError().toStdString();
    EXPECT_EQ(firstPixel(frame), 0x200);

    // Gone for good: the retry fails in words.
    library.unplug(200);
    EXPECT_EQ(imager.acquireRawFrame(100), nullptr);
    EXPECT_EQ(imager.lastError(), disconnected);
    EXPECT_EQ(imager.acquireRawFrame(100), nullptr);
    EXPECT_EQ(imager.lastError(), "Could not find camera.");
    // The other imager's camera was looked at once, by the first search, and never again.
    EXPECT_EQ(std::count(library.openedSerials.begin(), library.openedSerials.end(), 100u), 1);
}

// A simulated run needs no hardware, but it keeps the real timing on the device clock and takes
// its pixels from a built-in picture.
TEST(NimbraSimulation, AcquisitionFollowsTheClockAndThePicture)
{
    // Registers the built-in resources; without it the picture path would not load.
    initCommonResources();
    ScopedDeviceClock clock;
    const QImage picture = QImage(":/commonQt/TCE_Image.png").convertToFormat(QImage::Format_Grayscale8);
    ASSERT_EQ(picture.size(), QSize(1392, 1040));
    NimbraImager imager;

    FakeRunState state;
    ASSERT_FALSE(imager.acquire(false, state, 0, 500));
    ASSERT_EQ(state.posts.size(), 3u);
    EXPECT_EQ(state.posts[1].message, "Exposing...(0.500 sec)");
    EXPECT_EQ(state.posts[1].progress, 0.5f);
    EXPECT_EQ(state.elapsedMs(), 500);
    ASSERT_EQ(state.results().size(), 1u);
    const ScanImage& image = *state.results()[0];
    ASSERT_EQ(image.width(), 1392);
    ASSERT_EQ(image.height(), 1040);
    // The attribute in the image names the simulated imager and differs from what serialNumber
    // returns.
    EXPECT_EQ(text(image, AttributeSerialNumber), QStringLiteral("Simulated Vostrin Nimbra%1 Imager").arg(QChar(0x2122)));
    OstrelNative::RawImageConstClaim pixels(*image.rawImage());
    int outside = 0;
    // Steps of 7 rows and 5 columns sample the whole picture at about 41000 points. Misses are
    // counted, so a wrong frame gives one failure and not thousands.
    for (int y = 0; y < 1040; y += 7)
        for (int x = 0; x < 1392; x += 5) {
            const int grey = picture.constScanLine(y)[x];
            const int value = pixels.data()[y * 1392 + x];
            // Noise may add up to 16 above the grey level times 16, so a grey of 100 must land
            // between 1600 and 1616.
            outside += value < 16 * grey || value > 16 * grey + 16;
        }
    EXPECT_EQ(outside, 0);

    FakeRunState instant;
    // An exposure of 0 is treated as one second: the run takes 1000 ms and the image records 1.0
    // s, under a different message.
    ASSERT_FALSE(imager.acquire(false, instant, 0, 0));
    EXPECT_EQ(instant.posts[1].message, "Imaging...");
    EXPECT_EQ(instant.elapsedMs(), 1000);
    ASSERT_EQ(instant.results().size(), 1u);
    EXPECT_EQ(text(*instant.results()[0], AttributeExposureTime).toDouble(), 1.0);

    FakeRunState stopped;
    stopped.stopWhen = [](const FakeRunState& s) { return s.elapsedMs() >= 300; };
    EXPECT_FALSE(imager.acquire(false, stopped, 0, 2000));
    EXPECT_TRUE(stopped.results().empty());
    EXPECT_EQ(stopped.elapsedMs(), 300);
}

// Two imagers with the same seed must give identical noise, so that simulated frames can be
// repeated.
TEST(NimbraSimulation, NoiseFollowsTheSeed)
{
    QImage picture(64, 8, QImage::Format_Grayscale8);
    picture.fill(100);
    NimbraImager a;
    NimbraImager b;
    a.setSimulationSeed(7);
    b.setSimulationSeed(7);
    auto first = a.simulatedFrame(picture, 1.0);
    auto second = b.simulatedFrame(picture, 1.0);
    OstrelNative::RawImageConstClaim p(*first), q(*second);
    EXPECT_TRUE(std::equal(p.data(), p.data() + first->pixelCount(), q.data()));
    // One more than the 4095 of a frame from the real camera, so the two kinds must not be assumed
    // to share a maximum.
    EXPECT_EQ(first->maxValue(), 4096);
    EXPECT_FALSE(first->zeroIsBlack());
}

TEST(NimbraActivation, SimulatedActivationPreviewsSkipAndStop)
{
    initCommonResources();
    ScopedDeviceClock clock;
    NimbraImager imager;
    FakeRunState whole;
    whole.protocol.setEnableActivation(true);
    ASSERT_FALSE(imager.runActivation(150, whole));
    // A simulated activation is cut to 20 s although 150 are asked for, and its previews fall at
    // 0, 1000 and so on up to 19000 ms.
    EXPECT_EQ(whole.count("Activating Gel...", true), 20);
    EXPECT_EQ(whole.elapsedMs(), 20000);
    EXPECT_EQ(imager.lastActivationSeconds(whole), 20);
    // Previews come 1 s apart, the first one dark.
    std::vector<int64_t> times;
    for (const PostedUpdate& p : whole.posts)
        if (p.hasPreview)
            times.push_back(p.atMs);
    EXPECT_EQ(times.front(), 0);
    EXPECT_EQ(times[1], 1000);
    EXPECT_EQ(times.back(), 19000);
    const PostedUpdate* firstPreview = nullptr;
    for (const PostedUpdate& p : whole.posts)
        if (p.hasPreview && !firstPreview)
            firstPreview = &p;
    uint16_t low = 0, high = 0;
    firstPreview->preview->minMax(low, high);
    EXPECT_EQ(high, 0);

    FakeRunState skipped;
    skipped.protocol.setEnableActivation(true);
    skipped.skipWhen = [](const FakeRunState& s) { return s.elapsedMs() >= 4000; };
    EXPECT_FALSE(imager.runActivation(150, skipped));
    // Previews at 0, 1, 2 and 3 s came before the skip at 4 s. A skip counts as an activation of
    // the time reached, whereas the stop below records -1, as if none had taken place.
    EXPECT_EQ(skipped.count("Activating Gel...", true), 4);
    EXPECT_EQ(imager.lastActivationSeconds(skipped), 4);

    FakeRunState stopped;
    stopped.protocol.setEnableActivation(true);
    stopped.stopWhen = [](const FakeRunState& s) { return s.elapsedMs() >= 3000; };
    EXPECT_FALSE(imager.runActivation(150, stopped));
    EXPECT_EQ(imager.lastActivationSeconds(stopped), -1);
}

// Each block builds its own RealImager and lets it go before the next, so the temporary home and
// the clock are not in use twice at once.
TEST(NimbraActivation, RealActivationPreviewsEveryFiveSecondsAndEndsOnAFault)
{
    DeveloperOptions options(Options{{"NO_DARK", "1"}, {"NO_FLAT", "1"}});
    {
        RealImager r;
        FakeRunState state;
        state.protocol.setEnableActivation(true);
        state.skipWhen = [](const FakeRunState& s) { return s.elapsedMs() >= 12000; };
        ASSERT_FALSE(r.imager->runActivation(150, state));
        // Previews fall at 0, 5 and 10 s, and the skip at 12 s comes before a fourth.
        EXPECT_EQ(state.count("Activating Gel...", true), 3);
        EXPECT_EQ(r.imager->lastActivationSeconds(state), 12);
        int restarts = 0;
        for (const PostedUpdate& p : state.posts)
            restarts += p.restartClock;
        EXPECT_EQ(restarts, 1);
        EXPECT_EQ(r.controller->log.last(), "lamps off");
        // A manual acquisition in the same run needs no lamp warm-up.
        ASSERT_FALSE(r.imager->acquire(false, state, 0, 500));
        // The count covers the whole run, and the one message is from the activation, so the
        // acquisition added none.
        EXPECT_EQ(state.count("Warming Lights...", false), 1);
    }
    {
        RealImager r;
        FakeRunState state;
        state.protocol.setEnableActivation(true);
        state.stopWhen = [](const FakeRunState& s) { return s.elapsedMs() >= 7000; };
        ASSERT_FALSE(r.imager->runActivation(150, state));
        EXPECT_EQ(r.imager->lastActivationSeconds(state), -1);
    }
    {
        RealImager r;
        // The fault appears during the activation, after the controller has been polled several
        // times, so it must be caught by the checks made while waiting. The frame under way is
        // then aborted and the lamps go off.
        r.controller->faultAfterChecks = 10;
        FakeRunState state;
        EXPECT_TRUE(r.imager->runActivation(150, state));
        EXPECT_EQ(r.imager->lastError(), "Instrument door was opened during imaging.");
        EXPECT_EQ(r.controller->log.last(), "lamps off");
        EXPECT_GE(r.camera->aborts, 1);
        EXPECT_EQ(r.imager->lastActivationSeconds(state), -1);
    }
}

// The caller owns the imager the factory returns, hence the unique_ptr. Types 1 and 4 are known; 0
// and 5 give null instead of an exception.
TEST(NimbraImagerFactory, ProgramMakesTheSimulatedNimbraAndTrayImagersAndNothingForUnknownTypes)
{
    ProductionImagerFactory factory;
    // Declared outside the loop, so it outlives the imagers that are given its address.
    PendrelTraySettingsIF traySettings(true);
    for (int type : {0, 1, 4, 5}) {
        SCOPED_TRACE(type);
        std::unique_ptr<Imager> imager(factory.createSimulatedImager(type, &traySettings));
        EXPECT_EQ(imager != nullptr, type == 1 || type == 4);
        if (imager) {
            EXPECT_TRUE(imager->isSimulated());
            EXPECT_EQ(imager->imagerType(), type);
            EXPECT_EQ(imager->typeName(), type == 1 ? QStringLiteral("Vostrin Nimbra%1 Imager").arg(QChar(0x2122))
                                                    : QStringLiteral("Tolvar%1 VM").arg(QChar(0x2122)));
        }
    }
    // The tray imager cannot be made without its tray settings.
    EXPECT_EQ(std::unique_ptr<Imager>(factory.createSimulatedImager(4, nullptr)), nullptr);
}
