#include "saving/SafeAppend.h"

#include "saving/SaveName.h"
#include "saving/SaveTexts.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>

namespace {

UniqueFd failed(QString* cause, const QString& why)
{
    if (cause)
        *cause = why;
    return UniqueFd();
}

} // namespace

UniqueFd openForAppend(const QString& name, QString* cause)
{
    // A link put at the name after it was resolved is not followed; the name
    // is then resolved once more, and the link judged as any other.
    for (int attempt = 0;; ++attempt) {
        const SaveName target = resolveSaveName(name);
        if (target.outcome == SaveName::Outcome::Refused)
            return failed(cause, target.refusal);
        if (target.outcome == SaveName::Outcome::Failed)
            return failed(cause, causeOf(target.error));
        // Not blocking on a pipe that no one reads; the writes block again.
        UniqueFd file(::openat(target.folder.get(), target.entry.constData(),
                               O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666));
        if (!file.valid()) {
            if (errno == ELOOP && attempt == 0)
                continue;
            return failed(cause, causeOf(errno));
        }
        const int flags = ::fcntl(file.get(), F_GETFL);
        if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
            return failed(cause, causeOf(errno));
        return file;
    }
}

bool openForAppend(QFile& file, const QString& name, QIODevice::OpenMode mode, QString* cause)
{
    UniqueFd fd = openForAppend(name, cause);
    if (!fd.valid())
        return false;
    if (!file.open(fd.get(), mode | QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle)) {
        if (cause)
            *cause = file.errorString();
        return false;
    }
    fd.release();
    return true;
}
