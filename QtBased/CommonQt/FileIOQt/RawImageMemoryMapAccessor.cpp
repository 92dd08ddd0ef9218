#include "RawImageMemoryMapAccessor.h"

#include "system/Exception.h"
#include "RawImageQFileAccessor.h"

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <csignal>
#include <cerrno>
#include <cstring>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Maps the pages of a range in one go (Linux 5.14); older kernels refuse it
// and the pages are faulted in one by one as before.
#ifdef MADV_POPULATE_READ
constexpr int kPopulateRead = MADV_POPULATE_READ;
#else
constexpr int kPopulateRead = 22;
#endif

// ---- the SIGBUS guard --------------------------------------------------------

// The jump target of the copy running on this thread, null outside a copy.
// Volatile, and fenced in the copy, so that the compiler neither drops nor
// moves the stores around the copy the signal handler interrupts.
thread_local sigjmp_buf* volatile tCopyGuard = nullptr;

std::mutex gHandlerMutex;
// The handler found when ours was installed; written before ours is.
struct sigaction gPreviousBusAction;

void onBusError(int signal, siginfo_t* info, void* context)
{
    if (sigjmp_buf* guard = tCopyGuard)
        siglongjmp(*guard, 1);

    // Not a guarded copy: what would have happened without us happens.
    const struct sigaction previous = gPreviousBusAction;
    if (previous.sa_flags & SA_SIGINFO) {
        if (previous.sa_sigaction) {
            previous.sa_sigaction(signal, info, context);
            return;
        }
    } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
        previous.sa_handler(signal);
        return;
    }
    // The default action: a faulting access runs again and ends the program;
    // a signal sent by another process is raised again (it stays blocked until
    // this handler returns).
    struct sigaction fallback;
    std::memset(&fallback, 0, sizeof fallback);
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(SIGBUS, &fallback, nullptr);
    if (!info || info->si_code <= 0)
        raise(signal);
}

// Installs the handler unless it is in place. Checked on every copy, so that a
// handler installed later by someone else does not silently remove the guard.
void ensureBusHandler()
{
    std::lock_guard<std::mutex> lock(gHandlerMutex);
    struct sigaction current;
    if (sigaction(SIGBUS, nullptr, &current) != 0)
        return;
    if ((current.sa_flags & SA_SIGINFO) && current.sa_sigaction == onBusError)
        return;
    gPreviousBusAction = current;
    struct sigaction ours;
    std::memset(&ours, 0, sizeof ours);
    ours.sa_sigaction = onBusError;
    ours.sa_flags = SA_SIGINFO;
    sigemptyset(&ours.sa_mask);
    sigaction(SIGBUS, &ours, nullptr);
}

// ---- the open file -------------------------------------------------------------

struct FileState
{
    qint64 size = 0;
    qint64 modified = 0; // nanoseconds
};

bool openFileState(int handle, FileState& state)
{
    struct stat info;
    if (handle < 0 || ::fstat(handle, &info) != 0)
        return false;
    state.size = static_cast<qint64>(info.st_size);
    state.modified = static_cast<qint64>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return true;
}

} // namespace

bool copyFromMappedFile(void* destination, const void* mapped, std::size_t bytes)
{
    if (bytes == 0)
        return true;
    ensureBusHandler();
    sigjmp_buf guard;
    if (sigsetjmp(guard, 1) != 0) {
        tCopyGuard = nullptr;
        return false;
    }
    tCopyGuard = &guard;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    std::memcpy(destination, mapped, bytes);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    tCopyGuard = nullptr;
    return true;
}

RawImageMemoryMapAccessor::RawImageMemoryMapAccessor(const QString& path, qint64 offset, qint64 length,
                                                     int32_t width, int32_t height)
    : RawImageAccessor(width, height), mPath(path), mOffset(offset), mLength(length),
      mFile(std::make_shared<QFile>(path))
{
    if (!mFile->open(QIODevice::ReadOnly))
        throw OstrelNative::Exception(QString("Unable to open '%1'.\n%2").arg(path, mFile->errorString()));
    map();
}

RawImageMemoryMapAccessor::RawImageMemoryMapAccessor(std::shared_ptr<QFile> file, qint64 offset, qint64 length,
                                                     int32_t width, int32_t height)
    : RawImageAccessor(width, height), mPath(file ? file->fileName() : QString()), mOffset(offset),
      mLength(length), mFile(std::move(file))
{
    if (!mFile || !mFile->isOpen())
        throw OstrelNative::Exception(QString("Unable to open '%1'.").arg(mPath));
    map();
}

void RawImageMemoryMapAccessor::map()
{
    FileState opened;
    if (!openFileState(mFile->handle(), opened))
        throw OstrelNative::Exception(QString("Unable to read '%1'.").arg(mPath));
    mFileSize = opened.size;
    mModified = opened.modified;
    checkImageFilePart(mPath, mFileSize, mOffset, mLength, mWidth, mHeight);
    const qint64 bytes = pixelCount() * 2;
    if (bytes == 0) {
        mFile.reset();
        return;
    }
    // mmap wants a page-aligned offset: map from the page the part starts in.
    const qint64 page = ::sysconf(_SC_PAGESIZE) > 0 ? ::sysconf(_SC_PAGESIZE) : 4096;
    const qint64 lead = mOffset % page;
    mMapLength = static_cast<std::size_t>(bytes + lead);
    void* base = ::mmap(nullptr, mMapLength, PROT_READ, MAP_SHARED, mFile->handle(), mOffset - lead);
    if (base == MAP_FAILED) {
        const int error = errno;
        mMapLength = 0;
        throw OstrelNative::Exception(QString("Unable to read '%1'.\n%2").arg(mPath, QString::fromLocal8Bit(std::strerror(error))));
    }
    mMapBase = base;
    mMapped = static_cast<uchar*>(base) + lead;
}

RawImageMemoryMapAccessor::~RawImageMemoryMapAccessor()
{
    mPins = 0;
    release();
}

void RawImageMemoryMapAccessor::release() const
{
    // A save may be writing the mapped bytes: they stay until it is done.
    if (mPins > 0) {
        mReleaseWhenUnpinned = true;
        return;
    }
    if (mMapBase)
        ::munmap(mMapBase, mMapLength);
    mMapBase = nullptr;
    mMapLength = 0;
    mMapped = nullptr;
    mFile.reset();
}

void RawImageMemoryMapAccessor::fail(const QString& text) const
{
    mError = text;
    release();
    throw OstrelNative::Exception(mError);
}

QString RawImageMemoryMapAccessor::shortenedText() const
{
    return QString("The file '%1' was shortened by another program; its image data can no longer be read.").arg(mPath);
}

void RawImageMemoryMapAccessor::checkOpenFile() const
{
    if (!mError.isEmpty())
        throw OstrelNative::Exception(mError);
    FileState now;
    if (!mMapped || !mFile || !openFileState(mFile->handle(), now))
        fail(QString("Unable to read '%1'.").arg(mPath));
    if (now.size < mOffset + pixelCount() * 2)
        fail(shortenedText());
    if (now.size != mFileSize || now.modified != mModified)
        fail(QString("The file '%1' was changed by another program since it was opened; "
                     "its image data can no longer be read.")
                 .arg(mPath));
}

void RawImageMemoryMapAccessor::copyMappedPart(uint16_t* values) const
{
    checkOpenFile();
    if (!copyFromMappedFile(values, mMapped, static_cast<std::size_t>(pixelCount() * 2)))
        fail(shortenedText());
    // A change while the bytes were copied may have mixed old and new ones.
    checkOpenFile();
}

uint16_t* RawImageMemoryMapAccessor::data() const
{
    if (uint16_t* values = mValues.load(std::memory_order_acquire))
        return values;
    if (pixelCount() == 0)
        return nullptr;
    std::lock_guard<std::mutex> lock(mCopyMutex);
    if (uint16_t* values = mValues.load(std::memory_order_relaxed))
        return values;
    OstrelNative::PixelBlock16 values(OstrelNative::allocatePixels<uint16_t>(static_cast<std::size_t>(pixelCount())));
    copyMappedPart(values.get());
    mPrivate = std::move(values);
    // The image owns its pixels now: nothing done to the file can reach them.
    release();
    mValues.store(mPrivate.get(), std::memory_order_release);
    return mPrivate.get();
}

OstrelNative::RawImageAccessor* RawImageMemoryMapAccessor::writableCopy()
{
    const int64_t count = pixelCount();
    OstrelNative::PixelBlock16 values(
        OstrelNative::allocatePixels<uint16_t>(static_cast<std::size_t>(std::max<int64_t>(count, 1))));
    if (count > 0) {
        std::lock_guard<std::mutex> lock(mCopyMutex);
        if (const uint16_t* own = mValues.load(std::memory_order_relaxed))
            std::memcpy(values.get(), own, static_cast<std::size_t>(count) * 2);
        else
            copyMappedPart(values.get());
    }
    return new RawImageQFileAccessor(mPath, mOffset, mLength, mWidth, mHeight, std::move(values));
}

const uchar* RawImageMemoryMapAccessor::pinMapping() const
{
    std::lock_guard<std::mutex> lock(mCopyMutex);
    if (!mMapped || !mError.isEmpty() || mValues.load(std::memory_order_relaxed))
        return nullptr;
    ++mPins;
    // The kernel copies a write from a mapping page by page, faulting each one
    // in on its slow path; the pages are mapped in one go beforehand. Pages no
    // longer backed by the file are left out (no signal): the write then fails.
    ::madvise(mMapBase, mMapLength, kPopulateRead);
    return mMapped;
}

void RawImageMemoryMapAccessor::unpinMapping() const
{
    std::lock_guard<std::mutex> lock(mCopyMutex);
    if (mPins > 0 && --mPins == 0 && mReleaseWhenUnpinned) {
        mReleaseWhenUnpinned = false;
        release();
    }
}

void RawImageMemoryMapAccessor::checkMappedFile() const
{
    std::lock_guard<std::mutex> lock(mCopyMutex);
    checkOpenFile();
}
