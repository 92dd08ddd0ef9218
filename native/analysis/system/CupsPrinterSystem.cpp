// The printing system over CUPS: printer state and state reasons, and the
// active jobs, translated into the status bits the readiness rule reads.
#include "system/OsServices.h"

#include <cups/cups.h>

#include <cstring>
#include <memory>
#include <string>

namespace OstrelNative {

namespace {

// Encodes one wide character at a time, treating each as a whole code point and choosing one to
// four bytes by its size. For example, 0xE9 falls in the two-byte range: 0xC0 | 3 gives 0xC3 and
// 0x80 | 0x29 gives 0xA9.
std::string toUtf8(const std::wstring& text)
{
    std::string out;
    for (wchar_t ch : text) {
        uint32_t c = static_cast<uint32_t>(ch);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// Widens byte by byte without decoding; a null text gives an empty string. The cast through
// unsigned char keeps bytes from 0x80 up from being sign-extended into huge wide values.
std::wstring fromAscii(const char* text)
{
    std::wstring out;
    for (const char* p = text; p && *p; ++p)
        out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*p)));
    return out;
}

// Looks for a whole keyword in the comma-separated list, allowing a suffix that starts with a
// dash. "media-empty" is found in "media-empty-warning", whereas "paused" is not found in
// "moving-to-paused", because the character before it is a dash and not a comma.
bool hasReason(const std::string& reasons, const char* reason)
{
    std::size_t pos = 0;
    const std::size_t n = std::strlen(reason);
    while ((pos = reasons.find(reason, pos)) != std::string::npos) {
        const bool startOk = pos == 0 || reasons[pos - 1] == ',';
        const char after = pos + n < reasons.size() ? reasons[pos + n] : ',';
        if (startOk && (after == ',' || after == '-'))
            return true;
        // A rejected hit does not end the search, since the same word may stand as a proper entry
        // further on.
        pos += n;
    }
    return false;
}

class CupsPrinter : public PrinterHandle
{
public:
    explicit CupsPrinter(std::string name) : mName(std::move(name)) {}

    // Queries the destination first and its jobs second. False means that one of the two lookups
    // failed; after a failed job query printerStatus has already been overwritten while jobs still
    // holds its old content.
    bool readStatus(uint32_t& printerStatus, std::vector<PrinterJob>& jobs) override
    {
        cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, mName.c_str(), nullptr);
        if (!dest)
            return false;
        const char* state = cupsGetOption("printer-state", dest->num_options, dest->options);
        const char* reasonsText = cupsGetOption("printer-state-reasons", dest->num_options, dest->options);
        // The option can be absent, and a std::string must not be built from a null pointer.
        const std::string reasons = reasonsText ? reasonsText : "";
        printerStatus = 0;
        if (hasReason(reasons, "paused"))
            printerStatus |= PrinterStatusPaused;
        else if (state && std::strcmp(state, "5") == 0)
            printerStatus |= PrinterStatusError; // stopped by a fault
        // Any reason with the error severity counts, so "media-jam-error" sets both the error bit
        // here and the paper jam bit below.
        if (reasons.find("-error") != std::string::npos)
            printerStatus |= PrinterStatusError;
        if (hasReason(reasons, "offline-report") || hasReason(reasons, "offline"))
            printerStatus |= PrinterStatusOffline;
        if (hasReason(reasons, "output-area-full"))
            printerStatus |= PrinterStatusOutputBinFull;
        if (hasReason(reasons, "media-empty") || hasReason(reasons, "media-needed"))
            printerStatus |= PrinterStatusPaperOut;
        if (hasReason(reasons, "media-jam"))
            printerStatus |= PrinterStatusPaperJam;
        // state and reasonsText point into the options of dest, so it can be released only after
        // their last use.
        cupsFreeDests(1, dest);

        cups_job_t* list = nullptr;
        // The 0 asks for the jobs of all users, not just the current one.
        const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &list, mName.c_str(), 0, CUPS_WHICHJOBS_ACTIVE);
        if (count < 0)
            return false;
        jobs.clear();
        for (int i = 0; i < count; ++i) {
            PrinterJob job;
            if (list[i].state == IPP_JSTATE_PROCESSING)
                job.status |= JobStatusPrinting;
            else if (list[i].state == IPP_JSTATE_STOPPED)
                job.status |= JobStatusError;
            // Jobs in other states, such as pending ones, are added too, without an extra status
            // bit, so the list has one entry per active job.
            jobs.push_back(job);
        }
        cupsFreeJobs(count, list);
        return true;
    }

private:
    // Only the name is kept; each readStatus looks the destination up again and therefore sees
    // current values.
    std::string mName;
};

class CupsPrinterSystem : public PrinterSystem
{
public:
    std::wstring defaultPrinterName() override
    {
        // A null name asks CUPS for the default destination.
        cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
        if (!dest)
            return std::wstring();
        std::wstring name = fromAscii(dest->name);
        cupsFreeDests(1, dest);
        return name;
    }

    std::unique_ptr<PrinterHandle> openPrinter(const std::wstring& name) override
    {
        const std::string utf8 = toUtf8(name);
        // This lookup only checks that the printer exists; the handle gets the name, not the
        // destination, which is freed at once.
        cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, utf8.c_str(), nullptr);
        if (!dest)
            return nullptr;
        cupsFreeDests(1, dest);
        return std::unique_ptr<PrinterHandle>(new CupsPrinter(utf8));
    }
};

} // namespace

std::unique_ptr<PrinterSystem> makeCupsPrinterSystem()
{
    return std::unique_ptr<PrinterSystem>(new CupsPrinterSystem);
}

} // namespace OstrelNative
