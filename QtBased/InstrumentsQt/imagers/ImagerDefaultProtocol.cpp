// The Nimbra imager's default protocol file. Declared with the imager
// interface; defined here, where the protocol file format is at hand.
#include "protocols/Imager.h"

#include "ProtocolIO.h"
#include "protocols/ProtocolSettings.h"
#include "saving/FileReadLock.h"
#include "settings/DataFolders.h"

#include <QDir>
#include <QFileInfo>

QString Imager::defaultProtocolPath()
{
    return QDir(userAppDataProductDir()).filePath(QStringLiteral("DefaultProtocol.") + protocolFileExtension());
}

ProtocolSettings Imager::defaultProtocol()
{
    const QString path = defaultProtocolPath();
    if (QFileInfo::exists(path)) {
        // No document the user opens: a save of it that did not finish is
        // put back here, or it is not known (and the user told whose save
        // it was), and the defaults stand in for the session.
        if (FileReadLock(path).notKnown())
            return ProtocolSettings(1);
        // An unreadable file leaves the defaults: the front button still runs something sensible.
        try {
            return loadProtocolFile(path);
        } catch (...) {
        }
    }
    return ProtocolSettings(1);
}

bool Imager::setDefaultProtocol(const ProtocolSettings& settings)
{
    try {
        // The program's own folder; the protocol writer makes none.
        if (!createDataFolder(userAppDataProductDir()))
            return false;
        // Nothing is written over a file torn by a save that cannot be put back.
        if (QFileInfo::exists(defaultProtocolPath()) && FileReadLock(defaultProtocolPath()).notKnown())
            return false;
        saveProtocolFile(&settings, defaultProtocolPath());
        return true;
    } catch (...) {
        return false;
    }
}
