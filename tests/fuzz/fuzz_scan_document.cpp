// libFuzzer entry for the document-file readers (clang builds only):
//   fuzz_document_file -max_len=65536 tests/fileio/fuzz_seeds
#include "DocumentFileFuzzTarget.h"

#include <QDir>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString path = QDir::temp().filePath(QStringLiteral("fuzz_document_file.%1").arg(getpid()));
    readDocumentFileInput(path, QByteArray(reinterpret_cast<const char*>(data), static_cast<int>(size)));
    return 0;
}
