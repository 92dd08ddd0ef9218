// One settings write as a command makes it: a new settings object on the two
// stores, one value set, and the user's file written when the object ends.
// It should stay at a few milliseconds, most of them the disk's sync of the
// new file. Making an object that only reads costs a few looks at the disk.
#include "settings/Settings.h"

#include "TemporaryHome.h"

#include <benchmark/benchmark.h>

namespace {

void BM_SettingsWriteThroughANewObject(benchmark::State& state)
{
    TemporaryHome home;
    TemporaryHome::writeFile(home.userIni(), "[Main]\nGeometry=@Rect(10 20 300 400)\nShowQuickGuidePage=true\n");
    TemporaryHome::writeFile(home.machineIni(), "[Imager]\nDefault%20Imager=2\n");
    int value = 0;
    for (auto _ : state) {
        Settings settings(kSettingsOrganizationName, kSettingsApplicationName);
        settings.setUserValue(QStringLiteral("Bench"), QStringLiteral("Value"), ++value);
    }
}
BENCHMARK(BM_SettingsWriteThroughANewObject)->Unit(benchmark::kMillisecond);

void BM_SettingsNewObjectThatReads(benchmark::State& state)
{
    TemporaryHome home;
    TemporaryHome::writeFile(home.userIni(), "[Main]\nGeometry=@Rect(10 20 300 400)\nShowQuickGuidePage=true\n");
    TemporaryHome::writeFile(home.machineIni(), "[Imager]\nDefault%20Imager=2\n");
    for (auto _ : state) {
        Settings settings(kSettingsOrganizationName, kSettingsApplicationName);
        benchmark::DoNotOptimize(settings.systemValue(QStringLiteral("Imager"), QStringLiteral("Default Imager")));
    }
}
BENCHMARK(BM_SettingsNewObjectThatReads)->Unit(benchmark::kMicrosecond);

} // namespace
