/*
 * Exercises the calibration data of the hood imager on a simulated hood and camera: measuring and
 * storing the bias levels, storing and reloading the dark reference, and waiting for a cooled
 * camera. Files are put below the temporary home before initialized(), because the imager reads
 * them there; a fresh imager over the same home then shows what was really stored. Cancelling, an
 * opened door and a failed readout are triggered through the camera's start hook or its fault
 * setting, after which the exposure must be aborted and no partial result kept.
 */
#include "TolvarFixtures.h"

#include "corrections/DarkCurrentImage.h"

#include <QApplication>
#include <QDomDocument>
#include <QProgressDialog>
#include <QLocale>
#include <QtEndian>

#include <gtest/gtest.h>

using OstrelNative::DarkCurrentReferenceImage;

namespace {

// Returns a null element for a missing or malformed file. Its child texts are then empty and
// convert to 0, so a bad file fails the comparisons instead of stopping the test.
QDomElement rootOf(const QString& path)
{
    QFile file(path);
    QDomDocument document;
    if (!file.open(QIODevice::ReadOnly) || !document.setContent(&file))
        return QDomElement();
    return document.documentElement();
}

int64_t sleptMs(const ScopedDeviceClock& clock)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock.slept()).count();
}

// Searches Qt's top-level widgets because the imager opens the dialog itself and the test has no
// pointer to it; null means that none is visible.
QProgressDialog* shownProgressDialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QProgressDialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// Tests also write to these paths before the imager starts, so they must match the ones it reads.
const char kBiasFile[] = "Ombrion/SIMHOOD-1/Bias/SIMCAM-1.xml";
const char kDarkFile[] = "Ombrion/SIMHOOD-1/Dark/DARKSIMCAM-1.DAT";

} // namespace

// Bias ----------------------------------------------------------------------------

TEST(TolvarBias, MeasuredOnTheHoodWrittenAndReadBack)
{
    RealHood f;
    f.writeFocusCalibration();
    TolvarImager& imager = f.initialized();
    ASSERT_NE(imager.lens(), nullptr);
    EXPECT_FALSE(imager.hasBias());
    // Lamps are lit beforehand, so a zero afterwards shows that the measurement turned them off.
    f.hood.setLamps(0x07);

    ASSERT_TRUE(imager.createBias(&f.progress));
    EXPECT_TRUE(f.dialogs.messages().isEmpty());
    EXPECT_EQ(f.hood.lamps(), 0);
    EXPECT_FALSE(f.hood.isImaging());
    // The camera's offset is 100 counts with a noise of 4 at every binning.
    for (int binning = 1; binning <= 3; ++binning) {
        EXPECT_GE(imager.biasLevel(binning), 99) << binning;
        EXPECT_LE(imager.biasLevel(binning), 100) << binning;
    }
    EXPECT_GE(imager.background(), 6);
    EXPECT_LE(imager.background(), 10);
    EXPECT_TRUE(imager.hasBias());
    EXPECT_EQ(f.camera->exposureTimes(), (std::vector<uint32_t>{1, 1, 1}));

    const QDomElement root = rootOf(f.dataPath(kBiasFile));
    EXPECT_EQ(root.firstChildElement("Bias").text().toInt(), imager.bias1());
    EXPECT_EQ(root.firstChildElement("Bias3").text().toInt(), imager.bias3());
    EXPECT_EQ(root.firstChildElement("Background").text().toInt(), imager.background());
    const QString date = root.firstChildElement("Bias_Creation_Date").text();
    // "Wed May 20 03:40:13 1998": the text date form, in English.
    EXPECT_EQ(QLocale::c().toString(QLocale::c().toDateTime(date, "ddd MMM d hh:mm:ss yyyy"), "ddd MMM d hh:mm:ss yyyy"),
              date);
    EXPECT_FALSE(QLocale::c().toDateTime(date, "ddd MMM d hh:mm:ss yyyy").isNull());
    EXPECT_FALSE(QFileInfo(f.dataPath(kBiasFile)).permissions() & QFileDevice::WriteOther);

    // Copied before the reset, which destroys the imager that the reference points to; after it,
    // the new reference must be used.
    const uint16_t levels[] = {imager.bias1(), imager.bias2(), imager.bias3(), imager.background()};
    const QDateTime measured = imager.biasDate();
    f.imager.reset();
    TolvarImager& again = f.initialized();
    EXPECT_EQ(again.bias1(), levels[0]);
    EXPECT_EQ(again.bias2(), levels[1]);
    EXPECT_EQ(again.bias3(), levels[2]);
    EXPECT_EQ(again.background(), levels[3]);
    // The date text stops at whole seconds, so the milliseconds are taken off the measured time:
    // 03:40:13.250 is read back as 03:40:13.
    EXPECT_EQ(again.biasDate(), measured.addMSecs(-measured.time().msec()));
}

TEST(TolvarBias, FilesOfEveryVersionRead)
{
    struct Case
    {
        const char* text;
        int bias1, bias2, bias3, background;
        QDateTime date;
    };
    // A file with Bias alone gives that level to all three binnings and a background of 0. Dates
    // are read in ISO form as well as in the text form. The truncated file shows that nothing is
    // taken from a document that does not parse, not even the 500 before the break.
    const Case cases[] = {
        {"<root><Bias>500</Bias></root>", 500, 500, 500, 0, QDateTime()},
        {"<root><Bias>500</Bias><Bias2>510</Bias2><Bias3>530</Bias3><Background>7</Background>"
         "<Bias_Creation_Date>2025-02-03T04:05:06</Bias_Creation_Date></root>",
         500, 510, 530, 7, QDateTime(QDate(2025, 2, 3), QTime(4, 5, 6))},
        {"<root><Bias>480</Bias><Bias_Creation_Date>Wed May 20 03:40:13 1998</Bias_Creation_Date></root>", 480, 480,
         480, 0, QDateTime(QDate(1998, 5, 20), QTime(3, 40, 13))},
        // Unreadable files leave the values as they were.
        {"<root><Bias>500", 0, 0, 0, 0, QDateTime()},
        {"", 0, 0, 0, 0, QDateTime()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        RealHood f;
        writeDataFile(f.home, kBiasFile, c.text);
        TolvarImager& imager = f.initialized();
        EXPECT_EQ(imager.bias1(), c.bias1);
        EXPECT_EQ(imager.bias2(), c.bias2);
        EXPECT_EQ(imager.bias3(), c.bias3);
        EXPECT_EQ(imager.background(), c.background);
        EXPECT_EQ(imager.biasDate(), c.date);
    }
}

TEST(TolvarBias, SimulatedImagerOnlyWarns)
{
    // f is not initialised here; it lends the progress, the dialogs and the home folder, in which
    // no file may appear.
    RealHood f;
    TolvarImager simulated(nullptr, false);
    EXPECT_FALSE(simulated.createBias(&f.progress));
    EXPECT_EQ(f.dialogs.lastText(), "Cannot create bias in simulation.");
    EXPECT_FALSE(simulated.hasBias());
    EXPECT_TRUE(filesBelow(f.dataPath("Ombrion")).isEmpty());
}

// Cancels during each of the three exposures in turn. Even at the third, with two exposures
// already done, the old 500 and 9 must remain, so new values may not be taken over before the last
// exposure has finished.
TEST(TolvarBias, CancelMidExposureKeepsEverythingAsItWas)
{
    for (int cancelAt : {1, 2, 3}) {
        SCOPED_TRACE(cancelAt);
        RealHood f;
        writeDataFile(f.home, kBiasFile, "<root><Bias>500</Bias><Background>9</Background></root>");
        TolvarImager& imager = f.initialized();
        const QByteArray before = fileBytes(f.dataPath(kBiasFile));
        f.camera->setExposureStartHook([&f, cancelAt](int started) {
            if (started == cancelAt)
                f.progress.cancel();
        });
        EXPECT_FALSE(imager.createBias(&f.progress));
        EXPECT_EQ(f.camera->exposuresAborted(), 1);
        EXPECT_EQ(f.camera->exposuresStarted(), cancelAt);
        EXPECT_FALSE(f.hood.isImaging());
        EXPECT_EQ(imager.bias1(), 500);
        EXPECT_EQ(imager.bias3(), 500);
        EXPECT_EQ(imager.background(), 9);
        EXPECT_EQ(fileBytes(f.dataPath(kBiasFile)), before);
        EXPECT_TRUE(f.dialogs.messages().isEmpty());
    }
}

TEST(TolvarBias, OpenedDoorEndsTheMeasurementWithItsText)
{
    RealHood f;
    TolvarImager& imager = f.initialized();
    f.camera->setExposureStartHook([&f](int started) {
        // Opening at the second exposure leaves a finished first one behind, and still no file may
        // be written.
        if (started == 2)
            f.hood.setDoorOpen(true);
    });
    EXPECT_FALSE(imager.createBias(&f.progress));
    EXPECT_EQ(f.dialogs.lastText(), "Door has been opened during imaging!\nCanceling operation.");
    EXPECT_EQ(f.camera->exposuresAborted(), 1);
    EXPECT_FALSE(f.hood.isImaging());
    EXPECT_FALSE(QFile::exists(f.dataPath(kBiasFile)));
}

TEST(TolvarBias, AFailedFrameEndsTheMeasurementWithTheCamerasReasonAndTheNextOneWorks)
{
    RealHood f;
    TolvarImager& imager = f.initialized();
    OstrelNative::Clock::TimePoint startedAt{};
    f.camera->setExposureStartHook([&f, &startedAt](int) { startedAt = f.clock.now(); });
    f.camera->failNextExposures(1, OstrelNative::SimulatedHoodCamera::Fault::FailedStatus);
    EXPECT_FALSE(imager.createBias(&f.progress));
    // A failed status has to end the wait within a second of the exposure's start, measured on the
    // device clock.
    EXPECT_LE(f.clock.elapsedMilliseconds(startedAt), 1000);
    EXPECT_EQ(f.dialogs.lastText(), "The camera could not read out the image.\nThe simulated camera failed to read out.");
    EXPECT_EQ(f.camera->exposuresStarted(), 1);
    EXPECT_EQ(f.camera->exposuresAborted(), 1);
    EXPECT_FALSE(f.hood.isImaging());
    EXPECT_FALSE(imager.hasBias());
    EXPECT_FALSE(QFile::exists(f.dataPath(kBiasFile)));

    // The fault covers a single exposure, so this run shows that the failed one left imager and
    // camera usable.
    EXPECT_TRUE(imager.createBias(&f.progress));
    EXPECT_TRUE(imager.hasBias());
}

// Dark reference ------------------------------------------------------------------

// The dark's buffer goes with the failed measurement, so its exposure is
// aborted first: a camera library writes into the buffer it was given.
TEST(TolvarDark, OpenedDoorEndsTheExposureBeforeItsBufferIsGivenUp)
{
    RealHood f;
    TolvarImager& imager = f.initialized();
    f.camera->setExposureStartHook([&f](int) { f.hood.setDoorOpen(true); });
    EXPECT_FALSE(imager.createDark(&f.progress));
    EXPECT_EQ(f.dialogs.lastText(), "Door has been opened during imaging!\nCanceling operation.");
    EXPECT_EQ(f.camera->exposuresStarted(), 1);
    EXPECT_EQ(f.camera->exposuresAborted(), 1);
    EXPECT_FALSE(f.hood.isImaging());
    EXPECT_EQ(imager.dark(), nullptr);
}

TEST(TolvarDark, WrittenAndReadBackOnlyWhenItsSizeFits)
{
    RealHood f;
    TolvarImager& imager = f.initialized();
    EXPECT_EQ(imager.dark(), nullptr);
    auto dark = std::make_unique<DarkCurrentReferenceImage>(4000, OstrelNative::ImageSize{48, 36}, 4095);
    {
        // The inner block ends the claim before the image is moved to the imager and written out.
        OstrelNative::RawImageClaim claim(*dark);
        // Pixel 100 gets 100 * 7 = 700. That value is looked for at byte 8 + 2 * 100 = 208 of the
        // file and, after reloading, at column 4 of row 2, since 2 * 48 + 4 = 100.
        for (int i = 0; i < 48 * 36; ++i)
            claim.data()[i] = static_cast<uint16_t>(i * 7 % 4096);
    }
    const QDateTime date(QDate(2025, 6, 7), QTime(8, 9, 10), Qt::UTC);
    imager.setDark(std::move(dark), date);
    imager.writeDark();
    const QByteArray bytes = fileBytes(f.dataPath(kDarkFile));
    // Eight bytes precede the pixels: the date, then the exposure time from byte 4 on,
    // little-endian. With two bytes for each of 48 x 36 pixels the file has 3464.
    ASSERT_EQ(bytes.size(), 8 + 48 * 36 * 2);
    EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + 4), 4000u);
    EXPECT_EQ(qFromLittleEndian<quint16>(bytes.constData() + 8 + 2 * 100), 700u);

    // A reference without exposure time cannot be scaled to any image: it is
    // refused, so the next run takes a new one instead of failing.
    struct Case
    {
        int sizeChange;
        bool zeroExposure;
        bool loaded;
    };
    // One pixel too few and one too many are both refused. Cutting 3458 of the 3464 bytes leaves
    // 6: the date is whole, the exposure time cut in half.
    for (const Case& c : {Case{0, false, true}, Case{-2, false, false}, Case{2, false, false},
                          Case{-(48 * 36 * 2 + 2), false, false}, Case{0, true, false}}) {
        SCOPED_TRACE(testing::Message() << c.sizeChange << (c.zeroExposure ? " zero exposure" : ""));
        QByteArray changed = bytes;
        if (c.sizeChange < 0)
            changed.chop(-c.sizeChange);
        else
            changed.append(c.sizeChange, '\0');
        if (c.zeroExposure)
            qToLittleEndian<quint32>(0, changed.data() + 4);
        TemporaryHome::writeFile(f.dataPath(kDarkFile), changed);
        f.imager.reset();
        TolvarImager& again = f.initialized();
        ASSERT_EQ(again.dark() != nullptr, c.loaded);
        // The date comes first and is kept even from a short file.
        EXPECT_EQ(again.darkDate(), date);
        if (c.loaded) {
            EXPECT_EQ(again.dark()->exposureTime(), 4000u);
            EXPECT_EQ(OstrelNative::RawImageConstClaim(*again.dark()).pixel(4, 2), (2 * 48 + 4) * 7 % 4096);
            EXPECT_EQ(again.dark()->maxValue(), 4095);
        }
    }
}

// Camera temperature --------------------------------------------------------------

TEST(TolvarTemperature, WaitsForTheCooledCameraUntilCloseOrContinue)
{
    struct Case
    {
        bool isKQ;
        int setpoint;
        int start;
        int coolingPerSecond;
        int continueAfterReadings;  // 0: never pressed
        bool dialog;
        int64_t waitedMs;
    };
    // Starting 140 away from the setpoint opens no dialog, although a wait once begun lasts until
    // the camera is within 100. The distance that begins a wait is therefore larger than the one
    // that ends it.
    const Case cases[] = {
        {false, -3000, -3000, 0, 0, false, 0},
        {false, -3000, -2860, 0, 0, false, 0},
        // 500 away, cooling 100 a second: within 100 after four seconds.
        {false, -3000, -2500, 100, 0, true, 4000},
        // Not cooling: Continue lets the acquisition go on.
        {false, -3000, -2500, 0, 10, true, 225},
        // The uncooled camera of the other hood never waits.
        {true, -3000, -2500, 0, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        RealHood f(c.isKQ);
        TolvarImager& imager = f.initialized();
        f.camera->setTemperatureSetpoint(static_cast<int16_t>(c.setpoint));
        const auto started = f.clock.now();
        // The temperature is worked out from the manual clock, so it falls as the imager sleeps
        // between readings: at 100 a second, -2500 has become -2900 after four seconds.
        f.camera->temperatureAt = [&] {
            const double seconds = std::chrono::duration<double>(f.clock.now() - started).count();
            return static_cast<int16_t>(c.start - c.coolingPerSecond * seconds);
        };
        bool dialogSeen = false;
        // The wait blocks the test, so the dialog is looked for, and its button pressed through
        // cancel(), from inside a camera reading.
        f.camera->onReading = [&](int reading) {
            if (QProgressDialog* dialog = shownProgressDialog()) {
                dialogSeen = true;
                EXPECT_EQ(dialog->labelText(), "Waiting for camera to reach correct temperature");
                if (reading == c.continueAfterReadings)
                    dialog->cancel();
            }
        };
        const int64_t before = sleptMs(f.clock);
        imager.waitForCameraTemperature(nullptr);
        EXPECT_EQ(dialogSeen, c.dialog);
        // The difference of two readings leaves out what was slept before the wait, such as during
        // initialisation.
        EXPECT_NEAR(sleptMs(f.clock) - before, c.waitedMs, 25);
        EXPECT_EQ(shownProgressDialog(), nullptr);
    }
}
