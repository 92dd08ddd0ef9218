// Protocol files (".ptl"): a container holding one XML part with the
// protocol's "protocol_settings" element.
#pragma once

#include "MIMEFile.h"
#include "protocols/ProtocolSettings.h"

#include <QString>

class ProtocolIO
{
public:
    // The defaults of the Nimbra imager.
    ProtocolIO();
    explicit ProtocolIO(ProtocolSettings settings);
    virtual ~ProtocolIO();

    ProtocolSettings settings() const { return mSettings; }
    // The file as read, or as written.
    const FileVersion& version() const { return mFile.version(); }

    // Never throws: a file that cannot be read is not a protocol file.
    bool isProtocolFile(const QString& path);
    void read(const QString& path);
    // Replaces the file only once the whole protocol is written, and with a
    // known version of it, only while it still holds that version's bytes
    // (see MIMEFile::openForWrite()).
    void write(const QString& path, const FileVersion& replaces = FileVersion());

private:
    void readOnce(const QString& path);

    ProtocolSettings mSettings;
    MIMEFile mFile;
    bool mWriterSeen = false;
};

QString protocolFileExtension();
bool isProtocolFile(const QString& path);
// version, when given, gets the file as read or as put in place (unknown
// where a failed save put nothing in place), and medium the file system its
// folder lies on. A medium given and known to the save is the one the file
// lived on: the file goes there or nowhere (see requireSameMedium()).
// replaces as for ProtocolIO::write().
ProtocolSettings loadProtocolFile(const QString& path, FileVersion* version = nullptr, FolderMedium* medium = nullptr);
void saveProtocolFile(const ProtocolSettings* settings, const QString& path, FileVersion* version = nullptr,
                      FolderMedium* medium = nullptr, const FileVersion& replaces = FileVersion());
