// One fuzz input: the bytes are written to a file and handed to every reader
// of document files, the scan reader with its pixel mapping included. A reader may refuse the file with its exception; it must
// never crash, hang, or touch memory it does not own (the sanitizers watch).
// Shared by the seeded mutation test and the libFuzzer target.
#pragma once

#include "MIMEFile.h"
#include "ProtocolIO.h"
#include "ScanDataItemIO.h"
#include "document/ScanDataItem.h"
#include "system/Exception.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

inline void readDocumentFileInput(const QString& path, const QByteArray& bytes)
{
    {
        // A fresh file each time: truncating a file in place makes some file
        // systems flush it to disk on close, which only slows the run down.
        QFile::remove(path);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return;
        file.write(bytes);
    }
    try {
        MIMEFile container;
        container.openForRead(path);
        if (container.root()) {
            QList<MIMEFileEntity*> leaves;
            container.root()->collectLeaves(leaves);
            for (MIMEFileEntity* leaf : leaves)
                container.entity(leaf->description());
        }
    } catch (const OstrelNative::Exception&) {
    }
    isScanFile(path);
    try {
        delete readScanFile(path);
    } catch (const OstrelNative::Exception&) {
    }
    ProtocolIO().isProtocolFile(path);
    try {
        ProtocolIO().read(path);
    } catch (const OstrelNative::Exception&) {
    }
}
