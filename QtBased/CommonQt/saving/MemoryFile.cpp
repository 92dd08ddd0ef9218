/*
 * Copies the bytes into an anonymous memory file, stamps it, and has QSettings parse it by its
 * descriptor's name while that descriptor is open.
 */
#include "saving/MemoryFile.h"

#include "saving/Descriptor.h"

#include <QFile>
#include <QSettings>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

bool readSettingsText(const QByteArray& bytes, const struct timespec& stamp,
                      const std::function<void(const QSettings& parsed)>& read)
{
    const UniqueFd fd(::memfd_create("lumisto-settings", MFD_CLOEXEC));
    const struct timespec times[2] = {{0, UTIME_OMIT}, stamp};
    // The stamp is set last, because writing would change the modification time again.
    if (!fd.valid() || ::access(descriptorName(fd.get()).constData(), F_OK) != 0 || !writeAll(fd.get(), bytes)
        || ::futimens(fd.get(), times) != 0)
        return false;
    const QSettings parsed(QFile::decodeName(descriptorName(fd.get())), QSettings::IniFormat);
    read(parsed);
    // A format error still returns true, and read has already run even when this is false.
    return parsed.status() != QSettings::AccessError;
}
