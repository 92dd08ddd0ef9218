// A driver for the fuzz targets where clang's libFuzzer is not used: feeds
// every file of the given corpus folders to the target, then a fixed number
// of seeded mutations of each. The run is the same every time, so that a
// reproduction kept in a corpus runs on every test run.
//   fuzz_<target> [-mutations=N] [-seed=S] folder-or-file...
#include "SeededMutator.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

void run(const QByteArray& bytes)
{
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size()));
}

} // namespace

int main(int argc, char** argv)
{
    int mutations = 32;
    unsigned seed = 1;
    QStringList inputs;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "-mutations=", 11) == 0)
            mutations = std::atoi(argv[i] + 11);
        else if (std::strncmp(argv[i], "-seed=", 6) == 0)
            seed = static_cast<unsigned>(std::strtoul(argv[i] + 6, nullptr, 10));
        else
            inputs << QString::fromLocal8Bit(argv[i]);
    }
    QStringList files;
    for (const QString& input : inputs) {
        if (QFileInfo(input).isDir()) {
            const QDir folder(input);
            for (const QString& name : folder.entryList(QDir::Files, QDir::Name))
                files << folder.filePath(name);
        } else {
            files << input;
        }
    }
    if (files.isEmpty()) {
        std::fprintf(stderr, "usage: %s [-mutations=N] [-seed=S] corpus-folder-or-file...\n", argv[0]);
        return 2;
    }
    std::mt19937 rng(seed);
    for (const QString& path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
            return 2;
        }
        const QByteArray original = file.readAll();
        std::printf("%s\n", qPrintable(path));
        std::fflush(stdout);
        run(original);
        for (int i = 0; i < mutations; ++i)
            run(mutateBytes(original, rng));
    }
    std::printf("%d inputs, %d mutations each\n", int(files.size()), mutations);
    return 0;
}
