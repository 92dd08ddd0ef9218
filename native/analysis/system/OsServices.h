// Small services of the operating system (user names, printer readiness, waits,
// a stopwatch, the file-name limit) and three generic sorting/search helpers.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace OstrelNative {

// Login name of the current user; "user" when it cannot be found.
std::wstring userLoginName();
// Display name (first field of the account's comment); the login name otherwise.
std::wstring currentUserName();

// Printer and job status bits. The values are the classic spooler bits the
// readiness rule is written in; the printing back end translates into them.
enum EPrinterStatus : uint32_t {
    PrinterStatusPaused = 0x1,
    PrinterStatusError = 0x2,
    PrinterStatusPaperJam = 0x8,
    PrinterStatusPaperOut = 0x10,
    PrinterStatusOffline = 0x80,
    PrinterStatusOutputBinFull = 0x800,
    PrinterStatusNotAvailable = 0x1000,
    PrinterStatusOutOfMemory = 0x200000
};
enum EJobStatus : uint32_t {
    JobStatusError = 0x2,
    JobStatusPrinting = 0x10,
    JobStatusOffline = 0x20,
    JobStatusBlockedDevq = 0x200
};

struct PrinterJob
{
    uint32_t status = 0;
};

// One open printer of the printing system.
class PrinterHandle
{
public:
    virtual ~PrinterHandle();
    // The printer's status bits and its jobs; false when either cannot be read.
    virtual bool readStatus(uint32_t& printerStatus, std::vector<PrinterJob>& jobs) = 0;
};

// The printing system (CUPS in the program, a fake in tests).
class PrinterSystem
{
public:
    virtual ~PrinterSystem();
    // Empty when there is no default printer.
    virtual std::wstring defaultPrinterName() = 0;
    // Null when the printer does not exist or cannot be opened.
    virtual std::unique_ptr<PrinterHandle> openPrinter(const std::wstring& name) = 0;
};

// The printing system in use; the CUPS one unless a test installed another.
PrinterSystem& printerSystem();
// Installs a printing system (not owned); null restores CUPS.
void setPrinterSystem(PrinterSystem* system);

enum EPrinterReadiness { PrinterReady = 0, PrinterInError = 1, PrinterMissing = 2 };

// 0 ready, 1 the printer or a printing job in error, 2 no printer. An empty
// name means the default printer.
int checkPrinterStatus(const std::wstring& printerName);
bool printerHasError(PrinterHandle& printer);
bool getPrinterJobs(PrinterHandle& printer, std::vector<PrinterJob>& jobs, uint32_t& printerStatus);

void sleepMilliseconds(uint32_t ms);

// Longest file name, in bytes of its UTF-8 form.
int maxFileNameLength();
// Whether the name, with extraBytes more (an extension), fits the limit.
bool fileNameFits(const std::wstring& name, int extraBytes = 0);
std::size_t utf8Length(const std::wstring& text);

// Millisecond stopwatch on a monotonic clock: it never jumps at midnight or
// when the wall clock is changed.
class Stopwatch
{
public:
    Stopwatch();
    void restart();
    uint32_t elapsedMs() const;

private:
    std::chrono::steady_clock::time_point mStart;
};

// Sort comparisons: negative, zero or positive.
int compareUInt16(uint16_t a, uint16_t b);
int compareInt(int32_t a, int32_t b);

using CompareFunction = int (*)(const void* key, const void* element);
// Binary search over count elements of elementSize bytes sorted by compare.
// Returns the index of a match (found set) or the insertion position (found
// cleared).
int binarySearch(const void* key, const void* array, int count, std::size_t elementSize, bool& found,
                 CompareFunction compare);

} // namespace OstrelNative
