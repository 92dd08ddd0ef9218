/*
 * Drives the tray imager both as a simulation and as a real instrument built on scripted
 * controllers and fake cameras. SimulatedTrayImager covers tray rules, application lists,
 * announcements and questions; RealTrayImager covers calibration files, exposures, faults and
 * corrected runs in a temporary home. Tray state enters as status words, either pushed through
 * onStatusChanged or read from the controller, and results are seen in return values, signals,
 * recorded dialogs, files and logs. Calibration has an order: the dark image is taken with the
 * tray out, then a tray is initialised, and only then can a real run succeed.
 */
#include "FakeNimbraHid.h"
#include "FatMount.h"
#include "HeldInPlaceWrite.h"
#include "ImagerFakes.h"
#include "ScopedDeviceClock.h"
#include "OnBusyLock.h"
#include "ScriptedDialogs.h"
#include "TemporaryHome.h"
#include "TrayFakes.h"
#include "RecordingProgress.h"
#include "FlatVersions.h"

#include "imagers/ImagerManager.h"
#include "imagers/NimbraDeviceController.h"
#include "imagers/PendrelImager.h"
#include "imagers/PendrelImagerSettingsAccessor.h"
#include "imagers/PendrelTraySettingsIF.h"
#include "imagers/ProductionImagerFactory.h"

#include "document/ScanAttribute.h"
#include "document/ScanImage.h"
#include "protocols/ApplicationGroup.h"
#include "settings/FKSettings.h"
#include "widgets/CommonResources.h"

#include <QElapsedTimer>
#include <QtEndian>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <sys/stat.h>

namespace {

// The trade mark sign is given by its code point, so the name does not depend on the encoding of
// the source.
const QString kName = QStringLiteral("Tolvar%1 VM").arg(QChar(0x2122));

// The simulated imager with its simulator window shown and the given trays calibrated.
struct SimulatedTrayImager
{
    // Inserted tray 4 means that no tray is in. Settings built with false start with no tray
    // available, so the calibrated list alone decides which ones are.
    explicit SimulatedTrayImager(std::initializer_list<int> calibrated, int inserted = 4, bool windowShown = true)
        : settings(false), imager(&settings)
    {
        for (int tray : calibrated)
            settings.setTrayAvailable(tray);
        simulator.tray = inserted;
        simulator.shown = windowShown;
        imager.setSimulator(&simulator);
    }
    // The imager keeps pointers to the settings and the simulator, so it is declared last and
    // destroyed first.
    PendrelTraySettingsIF settings;
    FakeSimulator simulator;
    PendrelImager imager;
};

// The tray imager with its flat in view and its flat builds counted.
class ProbeImager : public PendrelImager
{
public:
    using PendrelImager::PendrelImager;
    using NimbraImager::flatField;
    // Running total over the imager's life; a run that reuses the current flat leaves it
    // unchanged.
    int flatBuilds = 0;

protected:
    void loadFlatField(ImagerRunState& state) override
    {
        ++flatBuilds;
        PendrelImager::loadFlatField(state);
    }
};

// A real imager on the scripted controller and a 16 x 120 fake camera.
struct RealTrayImager
{
    // The controller's serial names the data folder, while the camera's serial ties dark images
    // and flats to their camera. They are separate so that a test can make one of them wrong.
    explicit RealTrayImager(std::string serial = "PNV-0042", std::string cameraSerial = "CAM-7")
    {
        auto device = std::make_unique<ScriptedSenseController>();
        // Ownership goes to the imager below; this raw pointer lets tests script the controller
        // and is valid as long as the imager lives.
        controller = device.get();
        controller->serial = serial;
        controller->setEvenFlat(16, 120);
        // The camera factory captures this, so the struct must stay where it was built. The camera
        // pointer is null until the imager has called the factory.
        imager = std::make_unique<ProbeImager>(
            std::move(device), &settings, [this, cameraSerial](const std::string&) {
                auto made = std::make_unique<FakeNimbraCamera>(16, 120, cameraSerial);
                camera = made.get();
                return std::unique_ptr<OstrelNative::Camera>(std::move(made));
            });
        // Kept and not asserted, because ASSERT macros cannot be used in a constructor; tests that
        // depend on it check it themselves.
        initialized = imager->initialize();
    }
    // The folder is fixed to the default serial, so a test with another serial has to build its
    // own path.
    QString dataFile(const char* name) const { return home.path("data/PNV/PNV-0042/") + QLatin1String(name); }

    TemporaryHome home;
    ScopedDeviceClock clock;
    PendrelTraySettingsIF settings{false};
    ScriptedSenseController* controller = nullptr;
    FakeNimbraCamera* camera = nullptr;
    std::unique_ptr<ProbeImager> imager;
    bool initialized = false;
};

// A null group gives an empty list, the same as a group without entries.
std::vector<int> ids(const ApplicationGroup* group)
{
    std::vector<int> result;
    for (int i = 0; group && i < group->count(); ++i)
        result.push_back(group->at(i)->id());
    return result;
}

// The cast is unchecked, so the group must hold nothing but PendrelApplication objects.
std::vector<int> trays(const ApplicationGroup* group)
{
    std::vector<int> result;
    for (int i = 0; group && i < group->count(); ++i)
        result.push_back(static_cast<const PendrelApplication*>(group->at(i))->trayType());
    return result;
}

// Gives the permission bits without the file type. A file that cannot be examined gives 0, which
// no expected mode equals.
mode_t modeOf(const QString& path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

// The text "(none)" keeps a missing attribute apart from one that is present but empty.
QString attributeText(const ScanImage& image, int id)
{
    QVariant value;
    return image.attribute(id, value) ? value.toString() : QStringLiteral("(none)");
}

} // namespace

TEST(PendrelImager, DecodesTheTrayAndChecksTheApplicationsTray)
{
    initCommonResources();
    ScopedDeviceClock clock;
    struct Decode
    {
        unsigned long status;
        int tray; // 4 for none
    };
    // Three bits decide: 0x0004, 0x0100 and 0x0400. The first and last together are tray 3, and
    // other combinations are no tray. Further bits are ignored, so 0x04F0 counts as 0x0400 and
    // gives tray 2.
    const Decode decodes[] = {{0x0004, 0}, {0x0100, 1}, {0x0400, 2}, {0x0404, 3}, {0x0000, 4}, {0x0104, 4},
                              {0x0500, 4}, {0x0504, 4}, {0x0014, 0}, {0x04F0, 2}};
    for (const Decode& d : decodes) {
        // Starting at 4 lets the same comparison serve failed decodes, after which the value must
        // still be 4.
        int tray = 4;
        EXPECT_EQ(PendrelImager::decodeTrayStatus(d.status, tray), d.tray != 4) << std::hex << d.status;
        EXPECT_EQ(tray, d.tray) << std::hex << d.status;
    }

    struct Check
    {
        int applicationTray;
        int inserted;
        bool ok;
        const char* error;
    };
    // The UV tray is not calibrated; the Blue and Nimbra trays are.
    const Check checks[] = {
        {0, 0, false, "The UV Tray has not been initialized."},
        {2, 4, false, "No tray in imager"},
        {2, 3, false, "Wrong tray in imager. Application requires the Blue Tray."},
        {2, 2, true, nullptr},
    };
    // The rows show the order of the checks: calibration first, so the UV application fails even
    // with its tray in, then whether a tray is in, then whether it is the right one.
    for (const Check& c : checks) {
        // Both trays in one number: 23 is an application for tray 2 with tray 3 inserted.
        SCOPED_TRACE(c.applicationTray * 10 + c.inserted);
        SimulatedTrayImager s({2, 3}, c.inserted);
        PendrelApplication application(2, c.applicationTray);
        EXPECT_EQ(s.imager.checkTrayForApplication(&application), c.ok);
        if (c.error) {
            EXPECT_EQ(s.imager.lastError(), QString::fromLatin1(c.error));
        }
        // A run refuses to image on a tray that does not fit.
        FakeRunState state;
        // The protocol is given a clone because the application itself lives on the stack.
        state.protocol.setApplication(application.clone());
        // acquire and runActivation return true on failure, the reverse of
        // checkTrayForApplication.
        EXPECT_EQ(s.imager.acquire(false, state, 0, 100), !c.ok);
        if (!c.ok) {
            EXPECT_TRUE(s.imager.runActivation(150, state));
            EXPECT_EQ(s.imager.lastError(), QString::fromLatin1(c.error));
        }
    }
    // Without its window the simulation images whatever the application.
    SimulatedTrayImager hidden({}, 4, false);
    // Nothing is calibrated and no tray is in, so this check would fail if the simulator window
    // were shown.
    PendrelApplication blue(2, 2);
    EXPECT_TRUE(hidden.imager.checkTrayForApplication(&blue));
}

TEST(PendrelImager, TrayIsTakenOnlyWhenTheStatusReadsTheSameTwice)
{
    struct Case
    {
        std::vector<uint16_t> reads;
        bool found;
        int tray;
        int64_t waitedMs;
    };
    // Reads are 200 ms apart, and two equal raw words in a row end the search. In the last case
    // 0x0014 and 0x0004 both mean tray 0 but differ as words, and 0x0404 differs again; its repeat
    // at the fourth read settles on tray 3 after 3 x 200 ms. Two equal empty reads end it with no
    // tray.
    const Case cases[] = {
        {{0x0004, 0x0004}, true, 0, 200},
        {{0x0004, 0x0000, 0x0000}, false, 4, 400},
        {{0x0014, 0x0004, 0x0404, 0x0404}, true, 3, 600},
    };
    for (const Case& c : cases) {
        RealTrayImager r;
        // Scripted after the constructor has run initialize, so these reads are left for
        // detectTray.
        r.controller->sequence = c.reads;
        const auto start = r.clock.now();
        int tray = 4;
        EXPECT_EQ(r.imager->detectTray(tray), c.found);
        EXPECT_EQ(tray, c.tray);
        EXPECT_EQ(r.clock.elapsedMilliseconds(start), c.waitedMs);
        // An empty script shows that no read was left over, so detection stopped neither early nor
        // late.
        EXPECT_TRUE(r.controller->sequence.empty());
    }
}

TEST(PendrelImager, BuiltInGroupsFollowTheCalibratedTrays)
{
    struct Case
    {
        const char* what;
        std::initializer_list<int> calibrated;
        int filter;
        std::vector<int> nucleicIds, nucleicTrays, proteinIds, proteinTrays;
    };
    // Nucleic acid applications 2 to 5 move to the Blue tray once it is calibrated and use the UV
    // tray otherwise. With both calibrated, the UV filter therefore leaves 1 and 6. The last row
    // shows that a tray filter lists its applications even when nothing is calibrated.
    const Case cases[] = {
        {"UV only", {0}, 4, {1, 2, 3, 4, 5, 6}, {0, 0, 0, 0, 0, 0}, {15, 37, 17, 18, 22}, {0, 0, 0, 0, 0}},
        {"UV and Blue", {0, 2}, 4, {1, 2, 3, 4, 5, 6}, {0, 2, 2, 2, 2, 0}, {15, 37, 17, 18, 22}, {0, 0, 0, 0, 0}},
        {"UV tray of UV and Blue", {0, 2}, 0, {1, 6}, {0, 0}, {15, 37, 17, 18, 22}, {0, 0, 0, 0, 0}},
        {"White only", {1}, 4, {10}, {1}, {11, 12, 13, 16}, {1, 1, 1, 1}},
        {"Nimbra only", {3}, 4, {}, {}, {43, 44}, {3, 3}},
        {"Blue filter, nothing calibrated", {}, 2, {2, 3, 4, 5}, {2, 2, 2, 2}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimulatedTrayImager s(c.calibrated);
        // Category 0 is nucleic acid and 1 is protein. The caller owns the returned group.
        std::unique_ptr<ApplicationGroup> nucleic(s.imager.builtInApplicationGroup(0, c.filter));
        std::unique_ptr<ApplicationGroup> protein(s.imager.builtInApplicationGroup(1, c.filter));
        ASSERT_TRUE(nucleic && protein);
        EXPECT_EQ(nucleic->name(), "Nucleic Acid Gels");
        EXPECT_EQ(protein->name(), "Protein Gels");
        EXPECT_EQ(ids(nucleic.get()), c.nucleicIds);
        EXPECT_EQ(trays(nucleic.get()), c.nucleicTrays);
        EXPECT_EQ(ids(protein.get()), c.proteinIds);
        EXPECT_EQ(trays(protein.get()), c.proteinTrays);
    }
    // There is no third category: 2 gives null even with all four flags set.
    EXPECT_EQ(PendrelImager::buildApplicationGroup(2, true, true, true, true), nullptr);

    // The Nimbra gel is the one application that activates; white-tray stains are inverted.
    SimulatedTrayImager all({0, 1, 2, 3});
    // Arguments are category, index and tray filter. With every tray calibrated the protein list
    // begins with the Nimbra gel, and index 2 is stain 11 on the White tray.
    std::unique_ptr<Application> gel(all.imager.application(1, 0, 4));
    std::unique_ptr<Application> coomassie(all.imager.application(1, 2, 4));
    ASSERT_TRUE(gel && coomassie);
    EXPECT_TRUE(gel->canActivate());
    EXPECT_FALSE(gel->blackIsZero());
    EXPECT_EQ(coomassie->id(), 11);
    EXPECT_TRUE(coomassie->invertData());
    EXPECT_EQ(all.imager.application(1, 99, 4), nullptr);
    // The accessor belongs to the caller and is deleted below. The cast also proves that the
    // imager makes its own kind of accessor.
    auto* accessor = dynamic_cast<PendrelImagerSettingsAccessor*>(all.imager.createSettingsAccessor());
    ASSERT_NE(accessor, nullptr);
    EXPECT_EQ(accessor->applicationNames(1, 3), (QStringList{"Nimbra Gel", "Nimbra Blot"}));
    delete accessor;

    struct Lookup
    {
        int id;
        bool found;
        int tray;
    };
    // An application that both UV and Blue can serve, such as 2, is reported with the Blue tray.
    // The unknown id 7 must leave the output at its starting -1.
    for (const Lookup& l : {Lookup{2, true, 2}, Lookup{11, true, 1}, Lookup{43, true, 3}, Lookup{7, false, -1}}) {
        int tray = -1;
        EXPECT_EQ(PendrelImager::trayForApplication(l.id, tray), l.found) << l.id;
        EXPECT_EQ(tray, l.tray) << l.id;
    }
}

TEST(PendrelImager, InsertedTraysAreAnnouncedByWhatTheImagerKnowsOfThem)
{
    struct Case
    {
        const char* what;
        std::initializer_list<int> calibrated;
        bool seenBefore;
        // Per insertion of the UV tray (twice): found, found by user.
        std::vector<std::pair<int, int>> announced;
    };
    // A calibrated tray is announced by newTrayFoundByUser until it has been seen, so the second
    // insertion is silent. An uncalibrated tray is announced by newTrayFound at each insertion,
    // seen or not.
    const Case cases[] = {
        {"calibrated and seen", {0}, true, {{0, 0}, {0, 0}}},
        {"calibrated, never seen", {0}, false, {{0, 1}, {0, 0}}},
        {"not calibrated", {1}, false, {{1, 0}, {1, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimulatedTrayImager s(c.calibrated);
        if (c.seenBefore)
            s.settings.setTraySeen(0);
        int found = 0;
        int foundByUser = 0;
        std::vector<std::pair<bool, int>> statuses;
        // A lambda connected without a context object runs inside the emitting call, so the
        // counters can be read right after onStatusChanged.
        QObject::connect(&s.imager, &PendrelImager::newTrayFound, [&found](PendrelApplication::ETrayType) { ++found; });
        QObject::connect(&s.imager, &PendrelImager::newTrayFoundByUser,
                         [&foundByUser](PendrelApplication::ETrayType) { ++foundByUser; });
        QObject::connect(&s.imager, &PendrelImager::trayStatusChanged,
                         [&statuses](bool present, PendrelApplication::ETrayType tray, const QString&) {
                             statuses.push_back({present, tray});
                         });
        for (const auto& expected : c.announced) {
            found = foundByUser = 0;
            // The arguments are the new status and the previous one.
            s.imager.onStatusChanged(0x0004, 0);
            EXPECT_EQ(found, expected.first);
            EXPECT_EQ(foundByUser, expected.second);
            // Taking the tray out makes the next insertion a change again; a repeated status would
            // be ignored.
            s.imager.onStatusChanged(0x0000, 0x0004);
        }
        // Insertion marks the tray as seen in all three cases, even where it is not calibrated.
        EXPECT_TRUE(s.settings.isTraySeen(0));
        EXPECT_EQ(statuses, (std::vector<std::pair<bool, int>>{{true, 0}, {false, 4}, {true, 0}, {false, 4}}));
        // The same status again changes nothing.
        s.imager.onStatusChanged(0x0000, 0x0000);
        EXPECT_EQ(statuses.size(), 4u);
    }
}

TEST(PendrelImager, CalibrationCheckAsksWhatIsMissing)
{
    struct Case
    {
        const char* what;
        std::initializer_list<int> calibrated;
        bool darkImage;
        bool result;
        QString text;
        QMessageBox::StandardButtons buttons;
    };
    const QString title = kName + " is not Calibrated";
    // What is missing decides the dialog. A dark image without a tray gives a notice with OK
    // alone, and with neither of them the user is asked whether to calibrate.
    const Case cases[] = {
        {"calibrated", {0}, true, true, QString(), QMessageBox::NoButton},
        {"dark image, no tray", {}, true, false,
         "This " + kName + " has not been calibrated.\nYou must insert at least one tray before creating a protocol.",
         QMessageBox::Ok},
        {"nothing", {}, false, false,
         "This " + kName + " has not been calibrated.\nYou must calibrate before continuing.\nDo you wish to calibrate?",
         QMessageBox::Yes | QMessageBox::No},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimulatedTrayImager s(c.calibrated);
        // The simulator's flag plays the part of the dark image, apart from the trays in the
        // settings.
        s.simulator.calibrated = c.darkImage;
        ScriptedDialogs dialogs;
        // Answering No keeps the calibration from starting, so the check returns false after its
        // single dialog.
        dialogs.answer(QMessageBox::No);
        EXPECT_EQ(s.imager.checkCalibration(nullptr), c.result);
        // An empty text marks the case in which no dialog may appear.
        if (c.text.isEmpty()) {
            EXPECT_TRUE(dialogs.messages().isEmpty());
            continue;
        }
        ASSERT_EQ(dialogs.messages().size(), 1);
        EXPECT_EQ(dialogs.messages().at(0).title, title);
        EXPECT_EQ(dialogs.messages().at(0).text, c.text);
        EXPECT_EQ(dialogs.messages().at(0).buttons, c.buttons);
    }
}

TEST(PendrelImager, SimulatedRunGivesAScanOfTheTraysLight)
{
    initCommonResources();
    ScopedDeviceClock clock;
    // Settings built with true have all four trays available, unlike those in SimulatedTrayImager.
    PendrelTraySettingsIF settings(true);
    ProductionImagerFactory factory;
    std::unique_ptr<Imager> made(factory.createSimulatedImager(4, &settings));
    // Borrowed view of the object that made owns; it must not be deleted.
    auto* imager = dynamic_cast<PendrelImager*>(made.get());
    ASSERT_NE(imager, nullptr);
    EXPECT_TRUE(imager->isSimulated());
    EXPECT_EQ(imager->imagerType(), 4);
    EXPECT_EQ(imager->typeName(), kName);
    // Without an instrument the simulated trays are all there.
    EXPECT_TRUE(imager->isCalibrated());
    EXPECT_EQ(imager->calibratedTrays(), (QList<int>{0, 1, 2, 3}));

    struct Case
    {
        int id;
        int tray;
        QString light;
    };
    // The light follows the application's tray. The Nimbra tray, 3, is lit by UV just as tray 0
    // is.
    for (const Case& c : {Case{1, 0, "UV Transillumination"}, Case{11, 1, "White Transillumination"},
                          Case{2, 2, "Blue Transillumination"}, Case{43, 3, "UV Transillumination"}}) {
        SCOPED_TRACE(c.id);
        FakeRunState state;
        state.protocol.setApplication(new PendrelApplication(c.id, c.tray));
        EXPECT_FALSE(imager->acquire(false, state, 0, 500)) << imager->lastError().toStdString();
        const std::vector<ScanImage*> results = state.results();
        ASSERT_EQ(results.size(), 1u);
        const ScanImage& image = *results.front();
        EXPECT_EQ(attributeText(image, AttributeIlluminationMode), c.light);
        EXPECT_EQ(attributeText(image, AttributeImager), kName);
        EXPECT_EQ(attributeText(image, AttributeSerialNumber), "Simulated " + kName);
        EXPECT_FLOAT_EQ(image.widthMm(), 150.0f);
        // The width is fixed at 150 mm and the height follows from square pixels: twice as many
        // rows as columns would give 300 mm.
        EXPECT_FLOAT_EQ(image.heightMm(), static_cast<float>(image.height() * 150.0 / image.width()));
    }
}

TEST(PendrelImager, DarkImageWaitsForTheTrayToBeRemoved)
{
    const QString prompt = "<p>The tray must be removed from the " + kName + " before a dark image can be acquired";
    // Cancel while the tray is in: nothing acquired, nothing written.
    {
        // In its own scope, so that this imager and its home are gone before the second part
        // builds new ones.
        RealTrayImager r;
        ASSERT_TRUE(r.initialized);
        ScriptedDialogs dialogs;
        dialogs.answer(QMessageBox::Cancel);
        RecordingProgress progress;
        EXPECT_FALSE(r.imager->acquireDarkImage(&progress, true));
        ASSERT_EQ(dialogs.messages().size(), 1);
        EXPECT_EQ(dialogs.messages().at(0).text, prompt);
        EXPECT_EQ(dialogs.messages().at(0).buttons, QMessageBox::Ok | QMessageBox::Cancel);
        EXPECT_FALSE(QFile::exists(r.dataFile("DARK.DAT")));
        // Files alone would not show an exposure that was taken and thrown away, so the camera's
        // own record is checked too.
        EXPECT_TRUE(r.camera->exposures.empty());
    }
    // OK, then the tray comes out: the dark image is taken and stored.
    RealTrayImager r;
    ScriptedDialogs dialogs;
    // 0x1C has the UV tray's bit 0x04 set and 0x18 has no tray bit. The two equal reads make
    // detection find the tray and prompt; after that the steady word reports it gone.
    r.controller->sequence = {0x1C, 0x1C};
    r.controller->steady = 0x18;
    RecordingProgress progress;
    EXPECT_TRUE(r.imager->acquireDarkImage(&progress, true));
    EXPECT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(r.camera->exposures, (std::vector<uint32_t>{10000}));
    ASSERT_FALSE(progress.fractions.empty());
    EXPECT_LE(progress.fractions.back(), 1.0);
    const QString path = r.dataFile("DARK.DAT");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // A 36-byte header followed by 16 x 120 pixels of two bytes each, 3876 bytes in all.
    ASSERT_EQ(bytes.size(), 36 + 2 * 16 * 120);
    // The camera serial fills a 32-byte field padded with zeros: 5 characters and 27 zeros. The
    // exposure time takes the remaining four bytes of the header.
    EXPECT_EQ(bytes.left(32), QByteArray("CAM-7") + QByteArray(27, '\0'));
    const QFileDevice::Permissions permissions = QFileInfo(path).permissions();
    // The file must not be writable by others, nor executable by its owner or others.
    EXPECT_FALSE(permissions & (QFileDevice::WriteOther | QFileDevice::ExeOwner | QFileDevice::ExeOther));

    // Read back at the next start only when it is this camera's and whole.
    struct Reload
    {
        const char* what;
        std::string cameraSerial;
        int cut;
        bool zeroExposure;
        bool loaded;
    };
    // A reference without exposure time would fail every run if it were kept.
    for (const Reload& l : {Reload{"same camera", "CAM-7", 0, false, true},
                            Reload{"another camera", "CAM-8", 0, false, false},
                            Reload{"cut short", "CAM-7", 2, false, false},
                            Reload{"no exposure time", "CAM-7", 0, true, false}}) {
        SCOPED_TRACE(l.what);
        RealTrayImager again("PNV-0042", l.cameraSerial);
        // The new imager has its own home, where the folder may not exist yet, and QFile::open
        // does not create folders.
        QDir().mkpath(QFileInfo(again.dataFile("DARK.DAT")).absolutePath());
        QFile out(again.dataFile("DARK.DAT"));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // Cutting two bytes drops exactly one pixel, the smallest loss that still leaves whole
        // pixels.
        QByteArray written = bytes.left(bytes.size() - l.cut);
        if (l.zeroExposure)
            qToLittleEndian<quint32>(0, written.data() + 32);
        out.write(written);
        out.close();
        // The constructor initialised the imager before the file was there, so loading has to be
        // asked for.
        again.imager->loadDarkFile();
        EXPECT_EQ(again.imager->hasDarkImage(), l.loaded);
    }
}

// The tray flats a colleague's calibration may be writing in place: the
// imager reads one whole version of each, or none while her save holds on.
TEST(PendrelImager, TheTrayFlatsAreReadOneWholeVersion)
{
    RealTrayImager r;
    ASSERT_TRUE(r.initialized);
    // Two recognisable versions of one flat; flatVersion tells which one the imager holds, or
    // "none".
    const QByteArray first = flatFileBytes(16, 120, 1);
    const QByteArray second = flatFileBytes(16, 120, 2);
    ASSERT_EQ(first.size(), second.size()) << "a mix of one size is the hard case";
    for (const char* name : {"FLAT.TIF", "WTFLAT.TIF"}) {
        SCOPED_TRACE(name);
        const QString path = r.dataFile(name);
        // Loads afresh on each call and then looks at the flat that belongs to the file under
        // test: FLAT.TIF is the base flat, WTFLAT.TIF the White tray's.
        const auto read = [&] {
            r.imager->loadFlatFiles();
            return flatVersion(QLatin1String(name) == QLatin1String("FLAT.TIF") ? r.imager->baseFlat()
                                                                                  : r.imager->whiteFlat());
        };
        TemporaryHome::writeFile(path, first);
        ASSERT_EQ(read(), QStringLiteral("1"));
        {
            // The save is left half done and is completed from the hook that runs when the reader
            // finds the file busy. The reader must then deliver version 2, neither the old version
            // nor a mix.
            HeldInPlaceWrite hers(path, second);
            const OnBusyLock finish([&] { hers.finish(); });
            EXPECT_EQ(read(), QStringLiteral("2"));
            // Without this check the test would also pass if the save had finished before the
            // reader looked.
            EXPECT_GE(OnBusyLock::busyCount(), 1) << "the reader never met her save";
        }
        TemporaryHome::writeFile(path, first);
        // No hook finishes this save, so the reader has to give up. It must report no flat, even
        // though version 1 was complete before the save began.
        HeldInPlaceWrite held(path, second);
        // Measures real time, because the reader waits on a file here and not on the device clock.
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(read(), QStringLiteral("none"));
        EXPECT_LT(timer.elapsed(), kHeldReaderBoundMs);
        held.finish();
        // Giving up must not last: once the save is complete, the next load finds version 2.
        EXPECT_EQ(read(), QStringLiteral("2"));
    }
}

TEST(PendrelImager, TrayInitialisationMakesItsFlatOnce)
{
    RealTrayImager r;
    ASSERT_TRUE(r.initialized);
    RecordingProgress progress;
    // The flats are shared by every user of the instrument, whatever the umask.
    const mode_t mask = ::umask(077);
    // No instrument flat yet: it comes from the controller and is stored.
    EXPECT_TRUE(r.imager->initializeTray(0, &progress, true));
    // Until the mask is restored the checks are EXPECTs on purpose: an ASSERT would return with
    // the process-wide umask still changed for later tests.
    EXPECT_EQ(r.controller->subFlatReads, 1);
    EXPECT_TRUE(QFile::exists(r.dataFile("FLAT.TIF")));
    // Under umask 077 a file created with 0666 ends up as 0600. Reading 0664 shows that the mode
    // is set explicitly after creation.
    EXPECT_EQ(modeOf(r.dataFile("FLAT.TIF")), 0664u);
    // With the flat: the 5-second phase only.
    const auto start = r.clock.now();
    EXPECT_TRUE(r.imager->initializeTray(2, &progress, true));
    // Still one read: the Blue tray uses the flat that the UV tray's initialisation stored.
    EXPECT_EQ(r.controller->subFlatReads, 1);
    EXPECT_GE(r.clock.elapsedMilliseconds(start), 5000);
    // The White tray images its own flat.
    EXPECT_TRUE(r.imager->initializeTray(1, &progress, true));
    ::umask(mask);
    EXPECT_EQ(modeOf(r.dataFile("WTFLAT.TIF")), 0664u);
    EXPECT_EQ(r.imager->calibratedTrays(), (QList<int>{0, 1, 2}));

    // A controller flat of another camera leaves the tray uncalibrated.
    RealTrayImager other;
    // The fake camera is CAM-7, so a flat marked CAM-9 must be refused before anything is stored
    // or the tray is made available.
    other.controller->subFlatSerial = "CAM-9";
    EXPECT_FALSE(other.imager->initializeTray(0, &progress, false));
    EXPECT_FALSE(other.settings.isTrayAvailable(0));
    EXPECT_FALSE(QFile::exists(other.dataFile("FLAT.TIF")));
}

// A frame the camera reports as failed, after the library's time-out, ends the
// calibration step with the camera's reason and the lamps off; the next try
// takes its frame.
TEST(PendrelImager, AFailedCalibrationFrameEndsTheStepWithTheCamerasReason)
{
    struct Case
    {
        const char* name;
        int64_t failsByMs; // lamp warm-up, exposure and the library's time-out
        std::function<bool(RealTrayImager&, RecordingProgress&)> calibrate;
    };
    // The limits add up the phases: 10000 + 3000 ms for the dark image, and 10000 + 30 + 3000 ms
    // for the White flat. The check further down allows one second more.
    const Case cases[] = {
        {"dark image", 10000 + 3000,
         [](RealTrayImager& r, RecordingProgress& p) { return r.imager->acquireDarkImage(&p, true); }},
        {"White tray flat", 10000 + 30 + 3000,
         [](RealTrayImager& r, RecordingProgress& p) {
             return r.imager->initializeTray(PendrelApplication::WhiteTray, &p, true);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RealTrayImager r;
        ASSERT_TRUE(r.initialized);
        // No tray bit is set, so the dark image goes ahead without asking for the tray's removal.
        r.controller->steady = 0x18;
        r.camera->failNextFrames = 1;
        RecordingProgress progress;
        const auto start = r.clock.now();
        // Stays empty if nothing is thrown, so a calibration that fails quietly or succeeds does
        // not match the expected message.
        QString failure;
        try {
            c.calibrate(r, progress);
        } catch (const OstrelNative::Exception& e) {
            failure = e.message();
        }
        EXPECT_EQ(failure, "The camera could not read out the image.\nThe camera function timed out.");
        EXPECT_LE(r.clock.elapsedMilliseconds(start), c.failsByMs + 1000);
        // One abort for the one failed frame; a second would mean that the clean-up ran twice.
        EXPECT_EQ(r.camera->aborts, 1);
        EXPECT_EQ(r.controller->log.last(), "lamps off");
        // The scripted failure is used up by now, so the same imager must calibrate without being
        // initialised again.
        EXPECT_TRUE(c.calibrate(r, progress));
    }
}

// The controller is lost while a calibration frame is exposed: its fault
// check and its fault clearing fail alike, and the frame is still aborted
// before its buffer goes.
TEST(PendrelImager, AControllerLostDuringACalibrationFrameLeavesTheCameraNoBuffer)
{
    struct Case
    {
        const char* name;
        std::function<bool(RealTrayImager&, RecordingProgress&)> calibrate;
    };
    const Case cases[] = {
        {"dark image", [](RealTrayImager& r, RecordingProgress& p) { return r.imager->acquireDarkImage(&p, true); }},
        {"White tray flat",
         [](RealTrayImager& r, RecordingProgress& p) {
             return r.imager->initializeTray(PendrelApplication::WhiteTray, &p, true);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RealTrayImager r;
        ASSERT_TRUE(r.initialized);
        r.controller->steady = 0x18;
        // Copied so that the controller's condition refers to the camera directly. It needs the
        // camera that initialize created, hence the assertion above.
        FakeNimbraCamera* camera = r.camera;
        // The controller vanishes once an exposure is running, so the loss falls between the start
        // of the frame and its readout.
        r.controller->goneWhen = [camera] { return camera->exposing(); };
        RecordingProgress progress;
        QString failure;
        try {
            c.calibrate(r, progress);
        } catch (const OstrelNative::Exception& e) {
            failure = e.message();
        }
        // The controller's own error must come through, not a later one raised while cleaning up
        // after it.
        EXPECT_EQ(failure, "Communication time-out.");
        EXPECT_EQ(r.camera->aborts, 1);
        // A camera still exposing would go on to write into a frame buffer that has been released.
        EXPECT_FALSE(r.camera->exposing());
    }
}

TEST(PendrelImager, TrayFlatsAreStoredOnADiskThatKeepsNoModes)
{
    FatMount fat;
    if (!fat.isMounted())
        GTEST_SKIP() << fat.whyNotMounted().toStdString();
    RealTrayImager r;
    ASSERT_TRUE(r.initialized);
    // Redirects the data folder after the imager has been initialised, so the flats are written to
    // the mounted disk. FAT stores no Unix permissions, so setting a mode there may be refused,
    // and that must not fail the save.
    qputenv("LUMISTO_DATA_DIR", QFile::encodeName(fat.path()));
    RecordingProgress progress;
    for (const int tray : {0, 1}) {
        // An exception is turned into a failure for this tray, so the other flat is still tried.
        try {
            EXPECT_TRUE(r.imager->initializeTray(tray, &progress, true)) << tray;
        } catch (const OstrelNative::Exception& e) {
            ADD_FAILURE() << tray << ": " << e.message().toStdString();
        }
    }
    EXPECT_TRUE(QFile::exists(fat.path("PNV/PNV-0042/FLAT.TIF")));
    EXPECT_TRUE(QFile::exists(fat.path("PNV/PNV-0042/WTFLAT.TIF")));
}

TEST(PendrelImager, FlatTransferShowsItsProgressAndStopsAtCancel)
{
    // The program's controller classes over a model of the controller, whose
    // information block holds a flat of ten reads of 60 bytes.
    TemporaryHome home;
    ScopedDeviceClock clock;
    // The fakes and settings are declared before the imager, so they outlive it when the test
    // ends.
    FakeUsbHidFactory factory;
    FakeNimbra hid(factory);
    FakeNimbraController flatSource;
    flatSource.setEvenFlat(16, 120);
    std::vector<uint8_t> flat = flatSource.subFlat;
    // Padding to 600 bytes makes the transfer exactly ten reads of 60, which fixes the number of
    // progress reports expected below.
    flat.resize(600, 255);
    hid.writeBlock(2, "PNV-0042", "CAM-7", flat);
    PendrelTraySettingsIF settings(false);
    // The real NimbraDeviceController is used here instead of the scripted one, so that the
    // transfer runs read by read.
    PendrelImager imager(
        std::make_unique<NimbraDeviceController>(std::make_unique<OstrelNative::PendrelDevice>(0)), &settings,
        [](const std::string&) { return std::make_unique<FakeNimbraCamera>(16, 120, "CAM-7"); });
    ASSERT_TRUE(imager.initialize());
    const QString flatFile = home.path("data/PNV/PNV-0042/FLAT.TIF");

    // Accepts at least three reports that start at 0 and strictly rise: sorting alone would let 0,
    // 0.1, 0.1 pass, so equal neighbours are refused too.
    const auto advancing = [](const std::vector<double>& fractions) {
        return fractions.size() >= 3 && fractions.front() == 0.0 &&
               std::is_sorted(fractions.begin(), fractions.end()) &&
               std::adjacent_find(fractions.begin(), fractions.end()) == fractions.end();
    };
    // Cancel during the transfer: it stops there, and nothing is written.
    RecordingProgress cancelling(3);
    // This progress cancels at its third question. Exactly three questions below show that the
    // transfer stopped there and asked no more.
    EXPECT_FALSE(imager.initializeTray(PendrelApplication::UVTray, &cancelling, false));
    EXPECT_TRUE(advancing(cancelling.fractions));
    EXPECT_LT(cancelling.fractions.back(), 1.0);
    EXPECT_EQ(cancelling.cancelQuestions, 3);
    EXPECT_FALSE(QFile::exists(flatFile));
    EXPECT_FALSE(settings.isTrayAvailable(PendrelApplication::UVTray));
    EXPECT_FALSE(imager.isTrayCalibrated(PendrelApplication::UVTray));

    // Left to run, the bar goes all the way and the flat is stored.
    RecordingProgress patient;
    EXPECT_TRUE(imager.initializeTray(PendrelApplication::UVTray, &patient, false));
    EXPECT_TRUE(advancing(patient.fractions));
    // One report at the start and one after each of the ten reads.
    EXPECT_EQ(patient.fractions.size(), 11u);
    EXPECT_EQ(patient.fractions.back(), 1.0);
    EXPECT_TRUE(QFile::exists(flatFile));
    EXPECT_TRUE(settings.isTrayAvailable(PendrelApplication::UVTray));
}

TEST(PendrelImager, SerialNamesAFolderOnlyInsidePnv)
{
    struct Case
    {
        std::string serial;
        bool accepted;
    };
    // Letters, digits, dash, dot and underscore are accepted. Separators, spaces, "..", an empty
    // serial and one of 100 characters are refused. Joined to data/PNV, "../x" would name data/x,
    // and ".." the data folder itself.
    const Case cases[] = {{"PNV-0042", true}, {"a.b_c-9", true},     {"../x", false}, {"a/b", false},
                          {"..", false},      {std::string(100, 'S'), false}, {"", false},  {"a b", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serial);
        RealTrayImager r(c.serial);
        EXPECT_EQ(PendrelImager::isSafeSerial(c.serial), c.accepted);
        const QString folder = r.imager->dataFolder();
        if (!c.accepted) {
            EXPECT_TRUE(folder.isEmpty());
            ScriptedDialogs dialogs;
            // No tray is in, so the dark image reaches the point of saving without a prompt and
            // fails on the serial alone.
            r.controller->steady = 0x18;
            try {
                r.imager->acquireDarkImage(nullptr, true);
                // Reached only when nothing was thrown; the catch below does not see it as an
                // error.
                ADD_FAILURE() << "a refused serial must fail the calibration";
            } catch (const OstrelNative::Exception& e) {
                EXPECT_TRUE(e.message().contains("cannot name a folder")) << e.message().toStdString();
            }
            EXPECT_TRUE(dialogs.messages().isEmpty());
            // The refused image must not stay in memory either, or runs would use a reference that
            // is lost at the next start.
            EXPECT_FALSE(r.imager->hasDarkImage());
            // Nothing was made outside the tray imager's folder, and nothing in it.
            const QStringList made = QDir(r.home.path("data")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
            EXPECT_TRUE(made.isEmpty() || made == QStringList("PNV")) << made.join(',').toStdString();
            EXPECT_TRUE(QDir(r.home.path("data/PNV")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
            // Looks one level higher as well, since a serial that climbs could leave something
            // beside the data folder.
            for (const QString& entry : QDir(r.home.root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
                EXPECT_TRUE(QStringList({"config", "data", "home"}).contains(entry)) << entry.toStdString();
            continue;
        }
        EXPECT_EQ(folder, r.home.path("data/PNV/") + QString::fromStdString(c.serial));
    }
}

TEST(PendrelImager, ManagerRelaysTheSimulatedTrayImagersSignals)
{
    TemporaryHome home;
    QStringList log;
    KeepAwakeCounts counts;
    ImagerManager manager(std::make_unique<ProductionImagerFactory>(), std::make_unique<RecordingSetup>(log),
                          std::make_unique<CountingKeepAwake>(counts));
    // Type 4 is the tray imager. The manager owns it and the test only borrows the pointer.
    auto* imager = qobject_cast<PendrelImager*>(manager.imager(4));
    ASSERT_NE(imager, nullptr);
    FakeSimulator simulator;
    imager->setSimulator(&simulator);

    std::vector<std::pair<bool, int>> trayStatuses;
    QObject::connect(&manager, &ImagerManager::deviceTrayStatusChanged,
                     [&trayStatuses](bool present, PendrelApplication::ETrayType tray, const QString&) {
                         trayStatuses.push_back({present, tray});
                     });
    std::vector<unsigned long> buttons;
    QObject::connect(&manager, &ImagerManager::deviceButtonTriggered,
                     [&buttons](Imager*, unsigned long status) { buttons.push_back(status); });

    // A tray that lost its calibration starts the new-tray wizard (the
    // simulation question answered Yes).
    ScriptedDialogs dialogs;
    dialogs.answer(QMessageBox::Yes);
    // Removes tray 0's calibration, so the insertion that follows is announced as a new tray and
    // not as a known one.
    imager->forgetTray(0);
    imager->onStatusChanged(0x0004, 0);
    // The log entry names the tray first and the imager type second.
    EXPECT_EQ(log, QStringList{"new tray 0:4"});
    EXPECT_FALSE(manager.isImagerOpen(4));
    // Pending events are run before the relayed tray status is compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(trayStatuses, (std::vector<std::pair<bool, int>>{{true, 0}}));

    // The button's status word must pass through the manager unchanged.
    imager->onButtontriggered(0x0404);
    EXPECT_EQ(buttons, (std::vector<unsigned long>{0x0404}));

    // A tray inserted into an imager that was never calibrated finds the
    // imager anew: it becomes the default imager, and its first set-up runs.
    {
        FKSettings settings;
        settings.setDefaultImager(1);
        settings.commit();
    }
    // Cleared so that the comparison below sees the entries of the second scenario alone.
    log.clear();
    simulator.calibrated = false;
    // The UV tray goes out before the White one goes in, so the second call is a real insertion.
    // The removal must add nothing to the log.
    imager->onStatusChanged(0x0000, 0x0004);
    imager->onStatusChanged(0x0100, 0x0000);
    EXPECT_EQ(log, QStringList{"tray wizard:4"});
    // Read through a new settings object, so the value checked is the stored one: 4 in place of
    // the 1 committed above.
    EXPECT_EQ(FKSettings().defaultImager(), 4);
}

TEST(PendrelImager, RealRunCorrectsWithTheApplicationsFlatAndKeepsItWhileTheApplicationStays)
{
    RealTrayImager r;
    ASSERT_TRUE(r.initialized);
    // The order is needed: the dark image requires the tray out (0x18), while the UV tray is
    // initialised with it in (0x1C).
    r.controller->steady = 0x18;
    ASSERT_TRUE(r.imager->acquireDarkImage(nullptr, true));
    r.controller->steady = 0x1C;
    ASSERT_TRUE(r.imager->initializeTray(0, nullptr, true));
    EXPECT_TRUE(r.imager->isCalibrated());

    struct Run
    {
        const char* what;
        PendrelApplication application;
        uint16_t status;
        const char* error;
        int flatBuilds;
    };
    // The flat counts are running totals. Moving between a built-in and a custom application
    // rebuilds the flat even though both use tray 0, which gives 1, 1, 2, 2, 3. Refused runs stay
    // at 3 because the tray is checked before a flat is built. In the status words, 0x418 carries
    // the Blue tray's bit and 0x118 the White tray's.
    const Run runs[] = {
        {"built-in UV application", PendrelApplication(1, 0), 0x1C, nullptr, 1},
        {"the same again", PendrelApplication(1, 0), 0x1C, nullptr, 1},
        {"custom UV application", PendrelApplication(QStringLiteral("Mine"), 0), 0x1C, nullptr, 2},
        {"the same custom one", PendrelApplication(QStringLiteral("Mine"), 0), 0x1C, nullptr, 2},
        {"back to the built-in one", PendrelApplication(1, 0), 0x1C, nullptr, 3},
        {"Blue tray in", PendrelApplication(1, 0), 0x418, "Wrong tray in imager. Application requires the UV Tray.", 3},
        {"no tray in", PendrelApplication(1, 0), 0x18, "No tray in imager", 3},
        {"White tray not initialised", PendrelApplication(11, 1), 0x118, "The White Tray has not been initialized.", 3},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.what);
        r.controller->steady = run.status;
        FakeRunState state;
        state.protocol.setApplication(run.application.clone());
        // True means failure, so it has to agree with whether an error text is expected.
        const bool failed = r.imager->acquire(false, state, 1, 100);
        EXPECT_EQ(failed, run.error != nullptr);
        EXPECT_EQ(r.imager->flatBuilds, run.flatBuilds);
        if (run.error) {
            EXPECT_EQ(r.imager->lastError(), QString::fromLatin1(run.error));
            // A refused run must not leave a partial scan behind.
            EXPECT_TRUE(state.results().empty());
            continue;
        }
        ASSERT_EQ(state.results().size(), 1u);
        const ScanImage& image = *state.results().front();
        EXPECT_NE(r.imager->flatField(), nullptr);
        // Twenty rows go at the top and at the bottom.
        EXPECT_EQ(image.height(), 80);
        // The 80 rows left of 120 at 150 mm for 16 columns give 80 x 150 / 16 = 750 mm.
        EXPECT_FLOAT_EQ(image.heightMm(), 750.0f);
        EXPECT_EQ(attributeText(image, AttributeFlatField), "Applied");
        EXPECT_EQ(attributeText(image, AttributeDarkType), "Referenced");
        EXPECT_EQ(attributeText(image, AttributeIlluminationMode), "UV Transillumination");
        EXPECT_EQ(attributeText(image, AttributeSerialNumber), "PNV-0042");
    }
}

TEST(PendrelImager, RealActivationRefusesTheWrongTrayBeforeTheLampsGoOn)
{
    RealTrayImager r;
    r.controller->steady = 0x18;
    ASSERT_TRUE(r.imager->acquireDarkImage(nullptr, true));
    r.controller->steady = 0x1C;
    ASSERT_TRUE(r.imager->initializeTray(0, nullptr, true));
    // The calibration steps above switched the lamps on, so their entries have to go before the
    // log can prove anything about the activation.
    r.controller->log.clear();
    r.controller->steady = 0x41C; // the Nimbra tray
    FakeRunState state;
    state.protocol.setApplication(new PendrelApplication(1, 0));
    // True means that the activation failed.
    EXPECT_TRUE(r.imager->runActivation(150, state));
    EXPECT_EQ(r.imager->lastError(), "Wrong tray in imager. Application requires the UV Tray.");
    // An error alone would not be enough: the tray has to be checked before the lamps are lit, not
    // after.
    EXPECT_FALSE(r.controller->log.contains("lamps on"));
}
