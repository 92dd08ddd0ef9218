// Fuzz entry for settings files, as another user may leave the machine-wide
// one: the input is both stores' file, read through the settings store. An
// input that holds a stream value of either kind is also read with that value
// nested far deeper, as deep as a seed of the input says.
//   fuzz_settings -max_len=65536 tests/fuzz/corpus/settings
#include "FuzzSupport.h"

#include "settings/Settings.h"

namespace {

void readAsSettings(const QByteArray& bytes)
{
    for (const char* folder : {"data/Varnel", "config/Varnel"}) {
        const QString path = QDir(fuzzFolder()).filePath(QLatin1String(folder));
        QDir().mkpath(path);
        QFile::remove(path + QStringLiteral("/Lumisto.ini"));
        QFile file(path + QStringLiteral("/Lumisto.ini"));
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
    }
    const Settings settings(kSettingsOrganizationName, kSettingsApplicationName);
    for (const char* key : {"nested", "when", "plain", "Lane", "Map", "TableColumnsNotDisplayed", "Geometry"}) {
        for (const char* group : {"Test", "Colors", "LaneBandTable", "Main"}) {
            settings.systemValue(QLatin1String(group), QLatin1String(key));
            settings.userValue(QLatin1String(group), QLatin1String(key));
        }
    }
}

// The first stream value behind marker with `levels` lists around it, each
// list written as that stream writes one: the older stream as a type and a
// count, the newer one with a null flag between them.
QByteArray nestedDeeper(const QByteArray& bytes, const QByteArray& marker, const QByteArray& level, int levels)
{
    const int at = bytes.indexOf(marker);
    if (at < 0)
        return QByteArray();
    const int after = at + marker.size();
    QByteArray deeper = bytes.left(after);
    deeper.reserve(bytes.size() + levels * level.size());
    for (int i = 0; i < levels; ++i)
        deeper += level;
    return deeper + bytes.mid(after);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool environment = [] {
        useFuzzDataRoot();
        // The copies go to the run's folder, never to the user's runtime folder.
        qputenv("XDG_RUNTIME_DIR", QByteArray());
        qputenv("XDG_CACHE_HOME", QDir(fuzzFolder()).filePath(QStringLiteral("cache")).toUtf8());
        return true;
    }();
    (void)environment;
    const QByteArray bytes = fuzzBytes(data, size);
    readAsSettings(bytes);
    quint32 seed = 0;
    for (const char c : bytes)
        seed = seed * 31 + quint8(c);
    const int levels = int(1 + seed % 40000);
    for (const QByteArray& deeper : {nestedDeeper(bytes, "@Variant(", "\\0\\0\\0\\t\\0\\0\\0\\x1", levels),
                                     nestedDeeper(bytes, "@DateTime(", "\\0\\0\\0\\t\\0\\0\\0\\0\\x1", levels)}) {
        if (!deeper.isEmpty())
            readAsSettings(deeper);
    }
    return 0;
}
