// Fuzz entry for standard files in the standards folder.
//   fuzz_standards -max_len=16384 tests/fuzz/corpus/standards
#include "FuzzSupport.h"

#include "document/StandardsManager.h"
#include "system/Exception.h"

// Stores the input as a standard file in the standards folder, then loads it by name.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    useFuzzDataRoot();
    // Kept from the first call on, so the data root has to be set before this.
    static const QString folder = StandardsManager::standardsDirectory();
    const QString name = QStringLiteral("fuzz") + StandardsManager::standardFileExtension();
    QFile::remove(QDir(folder).filePath(name));
    QFile file(QDir(folder).filePath(name));
    if (!file.open(QIODevice::WriteOnly))
        return 0;
    file.write(fuzzBytes(data, size));
    // Closing flushes QFile's buffer before the loader reads the file.
    file.close();
    try {
        StandardsManager::loadStandardFile(name);
    } catch (const OstrelNative::Exception&) {
    }
    return 0;
}
