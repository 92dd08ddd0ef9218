/*
 * Opens an older scan file, reads its record once and keeps the values the import needs from it.
 * open() turns every reader failure into null, so an object that reaches the caller has a complete
 * record. The file handle is counted and closed after each use, while claims on pixels and tables
 * are counted here as well as in the record, so that the destructor can return those still held.
 */
#include "LegacyScanFile.h"

#include "DateText.h"
#include "DovraException.h"
#include "TextUtils.h"

#include <exception>

using namespace Dovra;

LegacyScanFile::LegacyScanFile(const std::string& path) : mPath(path) {}

std::unique_ptr<LegacyScanFile> LegacyScanFile::open(const std::string& path)
{
    if (!isImportableScanFile(path))
        return nullptr;
    std::unique_ptr<LegacyScanFile> file(new LegacyScanFile(path));
    try {
        file->mRecord = std::make_unique<LegacyScanRecord>();
        SFB_Handle& handle = file->acquireHandle();
        // The inner try exists for the handle: it is given back before the exception goes on to
        // the outer one, which turns it into null.
        try {
            file->mRecord->read(handle);
        } catch (...) {
            file->releaseHandle();
            throw;
        }
        file->releaseHandle();
    } catch (const DovraException&) {
        return nullptr;
    } catch (const std::exception&) { // no memory for what the file asks
        return nullptr;
    }

    LegacyScanRecord& r = *file->mRecord;
    file->mIs16Bit = r.is16Bit();
    // Taken once, so later changes of units in the record do not alter it.
    file->mUnitsCode = legacyDisplayCode(r.quantityUnits());
    file->mWidth = r.scn.nxpix;
    file->mHeight = r.scn.nypix;
    // The record holds millimetres; 0.1 makes them centimetres, so 84 becomes 8.4.
    file->mWidthCm = r.scn.img_size_x * 0.1f;
    file->mHeightCm = r.scn.img_size_y * 0.1f;
    // The text is rewritten by the older runtime's rule, which shifts both
    // ways by today's daylight-saving state and so keeps the text's wall-clock
    // time; the one moment every date of the import is taken from is that
    // text read with the daylight-saving state of its own day.
    const LocalZone zone = LocalZone::system();
    const int64_t written = parseDate(fixedText(r.scn.creation_date, sizeof r.scn.creation_date), zone);
    boundedCopy(r.scn.creation_date, sizeof r.scn.creation_date, formatDate(written, zone).c_str());
    file->mCreationTime =
        written == 0 ? 0 : readDateAsOfItsDay(fixedText(r.scn.creation_date, sizeof r.scn.creation_date));
    return file;
}

// The record must still exist here, as each release passes through it. Every release lowers its
// count by one, so the loops end.
LegacyScanFile::~LegacyScanFile()
{
    if (mRecord) {
        while (mQtyClaims > 0)
            releaseQuantityTable();
        while (mGrayClaims > 0)
            releaseGrayResponse();
        while (mPixelClaims > 0)
            releasePixels();
    }
}

std::string LegacyScanFile::scannerText() const
{
    return mRecord ? fixedText(mRecord->scn.scanner, sizeof mRecord->scn.scanner) : std::string();
}

std::string LegacyScanFile::descriptionText() const
{
    if (!mRecord || isBlank(mRecord->desc))
        return std::string();
    return mRecord->desc;
}

// Opens the file for the first user and shares the handle with later ones. The count rises only
// after opening succeeded, so a failed open needs no release.
SFB_Handle& LegacyScanFile::acquireHandle()
{
    if (!mHandle)
        mHandle = openFile(mPath);
    ++mHandleUsers;
    return *mHandle;
}

void LegacyScanFile::releaseHandle()
{
    if (mHandleUsers > 0 && --mHandleUsers == 0)
        mHandle.reset();
}

// The handle is needed only while the record maps or reads the plane. The claim is counted last,
// so a failure leaves nothing to release.
const uint8_t* LegacyScanFile::claimPixels()
{
    SFB_Handle& handle = acquireHandle();
    const uint8_t* plane = nullptr;
    try {
        plane = mRecord->claimPixels(&handle);
    } catch (...) {
        releaseHandle();
        throw;
    }
    releaseHandle();
    if (!plane)
        throw DovraException("Unable to claim image buffer");
    ++mPixelClaims;
    return plane;
}

// A release without a claim is ignored and does not reach the record's own count.
void LegacyScanFile::releasePixels()
{
    if (mPixelClaims <= 0)
        return;
    --mPixelClaims;
    mRecord->releasePixels();
}

const uint16_t* LegacyScanFile::claimGrayResponse()
{
    const uint16_t* curve = mRecord->claimGrayResponse();
    if (!curve)
        throw DovraException("Unable to claim gray response data");
    ++mGrayClaims;
    return curve;
}

void LegacyScanFile::releaseGrayResponse()
{
    if (mGrayClaims <= 0)
        return;
    --mGrayClaims;
    mRecord->releaseGrayResponse();
}

const uint16_t* LegacyScanFile::claimQuantityTable()
{
    // Null means that there is no table; such a call is not counted and needs no release.
    const uint16_t* table = mRecord->claimQuantityTable();
    if (table)
        ++mQtyClaims;
    return table;
}

void LegacyScanFile::releaseQuantityTable()
{
    if (mQtyClaims <= 0)
        return;
    --mQtyClaims;
    mRecord->releaseQuantityTable();
}
