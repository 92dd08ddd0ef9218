/*
 * Loads and saves protocol settings as the single XML part of a container file. Reading runs under
 * the shared lock and fills the settings from that part's DOM document; writing builds a fresh
 * root with the one part and hands it to the same container object. That object keeps the file's
 * version, so the free functions at the end ask for it only after a read or write.
 */
#include "ProtocolIO.h"

#include "LockedDocumentRead.h"
#include "system/Exception.h"

namespace {

const char kRootDescription[] = "Lumisto Protocol File";
// Accepted when reading, but write() puts only the other description into a file.
const char kOlderRootDescription[] = "Fennick Protocol File";
const char kPartDescription[] = "ProtocolHeaderTag";

} // namespace

ProtocolIO::ProtocolIO()
    : mSettings(1)
{
}

ProtocolIO::ProtocolIO(ProtocolSettings settings)
    : mSettings(std::move(settings))
{
}

ProtocolIO::~ProtocolIO() = default;

bool ProtocolIO::isProtocolFile(const QString& path)
{
    try {
        const QByteArray description = mFile.openHeader(path);
        mFile.close();
        return description == kRootDescription || description == kOlderRootDescription;
    } catch (const OstrelNative::Exception&) {
        mFile.close();
        return false;
    }
}

void ProtocolIO::read(const QString& path)
{
    // A colleague's program may be writing the file in place: it is read
    // under its shared lock, whole.
    readDocumentUnderLock(path, [&] {
        readOnce(path);
        // False tells the lock helper that a writer was noticed during this pass, so its result is
        // not to be taken as whole.
        return !mWriterSeen;
    });
}

void ProtocolIO::readOnce(const QString& path)
{
    try {
        // Read whole, once: the digest the window keeps comes from that read.
        mFile.openWholeForRead(path);
        if (!mFile.findEntity(kPartDescription) || !mFile.findEntity(kPartDescription)->document()) {
            // Another kind of document is no damaged protocol.
            const QByteArray kind = mFile.root() ? mFile.root()->description() : QByteArray();
            // A file without a root has an empty kind and ends here too. With a known root but no
            // "ProtocolHeaderTag" part, the error names that missing part instead.
            if (kind != kRootDescription && kind != kOlderRootDescription)
                throw OstrelNative::Exception(QStringLiteral("Unsupported file: %1").arg(path));
            throw OstrelNative::Exception(missingPartText(kPartDescription));
        }
        MIMEFileEntity* part = mFile.entity(kPartDescription);
        // Parsed into a copy, so that a readXml() that throws leaves mSettings as it was.
        ProtocolSettings settings(mSettings);
        settings.readXml(*part->document(), false);
        mSettings = std::move(settings);
        mWriterSeen = mFile.writerSeen();
        mFile.close();
    } catch (...) {
        mFile.close();
        throw;
    }
}

void ProtocolIO::write(const QString& path, const FileVersion& replaces)
{
    try {
        requireParentFolder(path);
        mFile.openForWrite(path, replaces);
        MIMEFileEntity* root = mFile.createRoot(kRootDescription, MIMEFileEnums::RankMiddle);
        MIMEFileEntity* part = root->addXml(kPartDescription, MIMEFileEnums::RankFirst);
        mSettings.writeXml(*part->document());
        mFile.writeFile(path);
        mFile.close();
    } catch (...) {
        mFile.close();
        throw;
    }
}

QString protocolFileExtension()
{
    return QStringLiteral("ptl");
}

bool isProtocolFile(const QString& path)
{
    return ProtocolIO().isProtocolFile(path);
}

ProtocolSettings loadProtocolFile(const QString& path, FileVersion* version, FolderMedium* medium)
{
    ProtocolIO io;
    io.read(path);
    if (version)
        *version = io.version();
    if (medium)
        *medium = FolderMedium::ofFileIn(path);
    return io.settings();
}

void saveProtocolFile(const ProtocolSettings* settings, const QString& path, FileVersion* version,
                      FolderMedium* medium, const FileVersion& replaces)
{
    ProtocolIO io(settings ? *settings : ProtocolSettings(1));
    // Checked before anything is written: if this throws, the caller's version and medium stay
    // untouched.
    const FolderMedium now = requireSameMedium(path, medium ? *medium : FolderMedium());
    try {
        io.write(path, replaces);
    } catch (...) {
        // Where the new file took the old one's place before the save failed.
        if (version)
            *version = io.version();
        throw;
    }
    if (version)
        *version = io.version();
    // Set only after a successful save, unlike the version, which a failed write updates too.
    if (medium)
        *medium = now;
}
