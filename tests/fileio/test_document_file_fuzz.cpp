// A short seeded mutation run over the checked-in seed files, so every test
// run throws a few thousand damaged files at the readers under the sanitizers.
// LUMISTO_FUZZ_ITERATIONS sets the number of mutants per seed for longer runs.
#include "DocumentFileFuzzTarget.h"
#include "../fuzz/SeededMutator.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>

namespace {

QByteArray mutate(const QByteArray& bytes, std::mt19937& rng)
{
    return mutateBytes(bytes, rng);
}

} // namespace

TEST(DocumentFileFuzz, SeededMutantsAreRefusedOrRead)
{
    const QDir seeds(QStringLiteral(LUMISTO_FILEIO_TEST_DIR "/fuzz_seeds"));
    const QStringList names = seeds.entryList(QDir::Files, QDir::Name);
    ASSERT_FALSE(names.isEmpty());
    const int iterations = qEnvironmentVariableIsSet("LUMISTO_FUZZ_ITERATIONS")
        ? qEnvironmentVariableIntValue("LUMISTO_FUZZ_ITERATIONS")
        : 400;
    QTemporaryDir dir;
    const QString path = dir.filePath("input");
    std::mt19937 rng(19);
    for (const QString& name : names) {
        QFile seed(seeds.filePath(name));
        ASSERT_TRUE(seed.open(QIODevice::ReadOnly));
        const QByteArray original = seed.readAll();
        readDocumentFileInput(path, original);
        for (int i = 0; i < iterations; ++i)
            readDocumentFileInput(path, mutate(original, rng));
    }
}
