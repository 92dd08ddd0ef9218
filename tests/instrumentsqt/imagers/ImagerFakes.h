// Scripted stand-ins for the imager manager's tests: imagers that open and
// close on command, a factory of them, a keep-awake request that counts, and
// set-up dialogs that record what they were asked.
#pragma once

#include "imagers/ImagerFactory.h"
#include "imagers/InstrumentSetupStandIn.h"
#include "imagers/platform/KeepAwake.h"
#include "protocols/Imager.h"
#include "protocols/ImagerManagerIF.h"
#include "protocols/ImagerSettingsAccessor.h"
#include "system/Exception.h"

#include <QStringList>

#include <memory>
#include <set>

// Replaces instruments, power requests and set-up dialogs with objects whose outcome a test sets
// through public fields and whose calls it reads back afterwards. The factory makes simulated
// imagers for the types it was given, and each imager then opens or refuses according to its
// flags. The keep-awake counter and the dialog recorder write into objects owned by the test,
// through references, so those must outlive them.
class FakeImager : public Imager
{
public:
    FakeImager(int type, bool simulated) : Imager(type) { setSimulated(simulated); }

    bool initialize() override { return true; }
    QString typeName() const override { return ImagerManagerIF::imagerTypeName(imagerType()); }
    bool checkApplication(const Application*, QWidget*) override { return true; }
    bool checkCalibration(QWidget*) override { return calibrated; }
    bool isOpen() const override { return opened; }
    // Throws on a second open without a close in between, as well as when heldElsewhere is set. A
    // refused call leaves opened as it was.
    void open() override
    {
        // Another program or user holds the instrument.
        if (opened || heldElsewhere)
            throw OstrelNative::Exception(L"The device is claimed");
        opened = true;
    }
    void close() override { opened = false; }
    ImagerSettingsAccessor* createSettingsAccessor() override { return new ImagerSettingsAccessor(this); }

    bool opened = false;
    bool heldElsewhere = false;
    bool calibrated = true;
};

class FakeImagerFactory : public ImagerFactory
{
public:
    explicit FakeImagerFactory(std::set<int> types = {1, 2, 3, 4}) : mTypes(std::move(types)) {}
    Imager* createSimulatedImager(int type, PendrelTraySettingsIF*) override
    {
        // A type outside the set gives null, not an exception: with {1, 3}, asking for type 2
        // returns nullptr. The factory keeps no pointer to what it makes.
        return mTypes.count(type) ? new FakeImager(type, true) : nullptr;
    }

private:
    std::set<int> mTypes;
};

// The two counts are kept apart and not as a balance, so a release without a hold still shows.
struct KeepAwakeCounts
{
    int holds = 0;
    int releases = 0;
};

class CountingKeepAwake : public KeepAwake
{
public:
    explicit CountingKeepAwake(KeepAwakeCounts& counts) : mCounts(counts) {}
    void hold() override { ++mCounts.holds; }
    void release() override { ++mCounts.releases; }

private:
    KeepAwakeCounts& mCounts;
};

// Records each dialog and wizard asked for as "name:type".
class RecordingSetup : public InstrumentSetupStandIn
{
public:
    explicit RecordingSetup(QStringList& log) : mLog(log) {}
    void runNimbraSetupDialog(Imager* imager, QWidget*) override { note("nimbra dialog", imager); }
    void runPendrelSetupDialog(Imager* imager, QWidget*) override { note("tray dialog", imager); }
    void runTolvarSetupDialog(Imager* imager, QWidget*) override { note("hood dialog", imager); }
    void runCalibrationWizard(Imager* imager, const QList<int>& pages, QWidget*) override
    {
        QStringList ids;
        for (int page : pages)
            ids << QString::number(page);
        // Pages 1 and 3 for an imager of type 2 are logged as "calibration 1,3:2".
        note(("calibration " + ids.join(',')).toLatin1().constData(), imager);
    }
    WizardResult runPendrelSetupWizard(Imager* imager, QWidget*) override
    {
        note("tray wizard", imager);
        return wizardResult;
    }
    WizardResult runNewTrayWizard(Imager* imager, int trayType, QWidget*) override
    {
        note(("new tray " + QString::number(trayType)).toLatin1().constData(), imager);
        return wizardResult;
    }
    void runDefaultProtocolSetup(Imager* imager, QWidget*) override { note("default protocols", imager); }
    QList<QWidget*> defaultProtocolWindows(int) override { return windows; }

    // Both wizards return this value, so the test sets it before the code under test asks for one.
    WizardResult wizardResult;
    QList<QWidget*> windows;

private:
    void note(const char* what, Imager* imager)
    {
        // A null imager is logged as type 0, for example "tray dialog:0".
        mLog << QStringLiteral("%1:%2").arg(QLatin1String(what)).arg(imager ? imager->imagerType() : 0);
    }
    QStringList& mLog;
};
