/*
 * Reads the current user's names from the system's account database, decides whether a printer is
 * ready, and supplies small helpers for waits, timing, name lengths, comparison and search. A
 * readiness check goes from checkPrinterStatus through printerSystem to an opened handle, then
 * through printerHasError and getPrinterJobs to the handle's readStatus. The state shared between
 * calls is the installed printing system, a plain unsynchronised pointer, and the CUPS one built
 * on first need, so install a replacement while no other thread asks for the system.
 */
#include "system/OsServices.h"

#include <pwd.h>
#include <unistd.h>

#include <thread>
#include <vector>

namespace OstrelNative {

namespace {
bool lookUpAccount(std::string& login, std::string& gecos)
{
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    if (size <= 0)
        size = 16384;
    std::vector<char> buffer(static_cast<std::size_t>(size));
    struct passwd entry;
    struct passwd* result = nullptr;
    // A user without an entry gives return value 0 and a null result, so both are tested.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) != 0 || result == nullptr)
        return false;
    // The entry's strings lie in buffer, so they are copied out before it goes.
    login = entry.pw_name ? entry.pw_name : "";
    gecos = entry.pw_gecos ? entry.pw_gecos : "";
    return !login.empty();
}

std::wstring fromUtf8(const std::string& text)
{
    std::wstring out;
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
        // A stray continuation byte or a sequence cut off by the end of the text becomes U+FFFD;
        // this also keeps the reads below in range.
        if (extra < 0 || i + static_cast<std::size_t>(extra) >= text.size()) {
            out.push_back(L'\xFFFD');
            ++i;
            continue;
        }
        uint32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            const unsigned char cc = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((cc >> 6) != 0x2) {
                ok = false;
                break;
            }
            // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes 3 * 64 + 0x29 =
            // 0xE9.
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (!ok) {
            out.push_back(L'\xFFFD');
            // Steps over the lead byte alone, so the byte that broke the sequence is decoded
            // afresh: E2 41 42 gives U+FFFD, A, B.
            ++i;
            continue;
        }
        out.push_back(static_cast<wchar_t>(cp));
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}
} // namespace

std::wstring userLoginName()
{
    std::string login, gecos;
    if (!lookUpAccount(login, gecos))
        return L"user";
    return fromUtf8(login);
}

std::wstring currentUserName()
{
    std::string login, gecos;
    if (!lookUpAccount(login, gecos))
        return userLoginName();
    // Without a comma find returns npos and substr takes the whole field.
    const std::string display = gecos.substr(0, gecos.find(','));
    if (display.empty())
        return fromUtf8(login);
    return fromUtf8(display);
}

PrinterHandle::~PrinterHandle() = default;
PrinterSystem::~PrinterSystem() = default;

std::unique_ptr<PrinterSystem> makeCupsPrinterSystem(); // CupsPrinterSystem.cpp

namespace {
// Borrowed: whoever installs a system keeps it alive until another, or null, replaces it.
PrinterSystem* gInstalledPrinterSystem = nullptr;
}

PrinterSystem& printerSystem()
{
    if (gInstalledPrinterSystem)
        return *gInstalledPrinterSystem;
    static std::unique_ptr<PrinterSystem> cups = makeCupsPrinterSystem();
    return *cups;
}

void setPrinterSystem(PrinterSystem* system)
{
    gInstalledPrinterSystem = system;
}

bool getPrinterJobs(PrinterHandle& printer, std::vector<PrinterJob>& jobs, uint32_t& printerStatus)
{
    jobs.clear();
    printerStatus = 0;
    return printer.readStatus(printerStatus, jobs);
}

bool printerHasError(PrinterHandle& printer)
{
    std::vector<PrinterJob> jobs;
    uint32_t status = 0;
    if (!getPrinterJobs(printer, jobs, status))
        return true;
    // Paused, paper jam and paper out are not tested here, so on their own they leave the printer
    // ready.
    if (status & (PrinterStatusError | PrinterStatusOffline | PrinterStatusOutputBinFull
                  | PrinterStatusNotAvailable | PrinterStatusOutOfMemory))
        return true;
    for (const PrinterJob& job : jobs) {
        // A job's error bits count only while it is printing: 0x12 is an error, 0x2 alone is not.
        if ((job.status & JobStatusPrinting) && (job.status & (JobStatusError | JobStatusOffline | JobStatusBlockedDevq)))
            return true;
    }
    return false;
}

int checkPrinterStatus(const std::wstring& printerName)
{
    PrinterSystem& system = printerSystem();
    std::wstring name = printerName.substr(0, 511);
    if (name.empty()) {
        name = system.defaultPrinterName();
        if (name.empty())
            return PrinterMissing;
    }
    std::unique_ptr<PrinterHandle> printer = system.openPrinter(name);
    if (!printer)
        return PrinterMissing;
    return printerHasError(*printer) ? PrinterInError : PrinterReady;
}

void sleepMilliseconds(uint32_t ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int maxFileNameLength()
{
    return 255;
}

std::size_t utf8Length(const std::wstring& text)
{
    std::size_t bytes = 0;
    for (wchar_t ch : text) {
        const uint32_t c = static_cast<uint32_t>(ch);
        bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    }
    return bytes;
}

bool fileNameFits(const std::wstring& name, int extraBytes)
{
    // A negative extraBytes counts as 0. With 250 ASCII letters, 5 extra bytes just fit and 6 do
    // not.
    return utf8Length(name) + static_cast<std::size_t>(extraBytes > 0 ? extraBytes : 0)
           <= static_cast<std::size_t>(maxFileNameLength());
}

Stopwatch::Stopwatch() : mStart(std::chrono::steady_clock::now()) {}

void Stopwatch::restart()
{
    mStart = std::chrono::steady_clock::now();
}

uint32_t Stopwatch::elapsedMs() const
{
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - mStart);
    // The cast wraps after 2^32 ms, about 49.7 days.
    return static_cast<uint32_t>(elapsed.count());
}

int compareUInt16(uint16_t a, uint16_t b)
{
    return a < b ? -1 : a > b ? 1 : 0;
}

int compareInt(int32_t a, int32_t b)
{
    // The sign of a - b, computed without the overflow of a plain subtraction.
    return a < b ? -1 : a > b ? 1 : 0;
}

int binarySearch(const void* key, const void* array, int count, std::size_t elementSize, bool& found,
                 CompareFunction compare)
{
    found = false;
    if (count <= 0 || !array || !compare)
        return 0;
    const char* base = static_cast<const char*>(array);
    // Elements up to lo sort before the key and those from hi on sort after it; -1 and count stand
    // just outside the array and are never compared. Among equal elements the first one probed is
    // returned, not necessarily the lowest.
    int lo = -1;
    int hi = count;
    for (;;) {
        const int m = (hi + lo + 2) / 2 - 1;
        if (lo >= m)
            break;
        const int result = compare(key, base + static_cast<std::size_t>(m) * elementSize);
        if (result == 0) {
            found = true;
            return m;
        }
        if (result > 0)
            lo = m;
        else
            hi = m;
    }
    // Here hi is lo + 1, so this yields hi. Searching 10, 20, 30 for 25 probes index 1, then 2,
    // and ends with lo 1, hi 2 and insertion position 2.
    return (hi + lo + 2) / 2;
}

} // namespace OstrelNative
