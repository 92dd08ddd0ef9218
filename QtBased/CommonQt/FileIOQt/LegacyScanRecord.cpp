/*
 * Reads the scan header of an older file into an SCN structure and derives units, limits, pixels
 * and quantity tables from it. A dictionary maps the file's field ids to structure members, and
 * read() then resolves string and array references and repairs values from older headers. Pixels
 * are mapped or read at the first claim, and the quantity table is likewise built when first
 * claimed. Both hand out raw pointers with a claim count. In the table, quantity is entry times
 * mQtyScale, so the two must be set together.
 */
#include "LegacyScanRecord.h"

#include "document/ScanDataItem.h"

#include "DateText.h"
#include "Diagnostics.h"
#include "DovraException.h"
#include "TextUtils.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ctime>

using namespace Dovra;

namespace {
constexpr uint16_t kScanDictionarySegment = 128;
constexpr uint16_t kScanHeaderSegment = 129;
constexpr uint16_t kPixelSegment = 130;
// Put into m_endian before reading; if it is still there afterwards, the file had no such field.
constexpr uint16_t kEndianNotRead = 65535;
constexpr std::size_t kDescriptionLimit = 1023;

// pointerType and allocUsedId matter for kPointer fields: the type of the elements pointed to, and
// the id of the field in the same record that holds their count.
FieldDef field(uint16_t id, uint16_t type, std::size_t offset, uint32_t count = 1, uint16_t pointerType = 0,
               uint16_t allocUsedId = 0)
{
    FieldDef f;
    f.id = id;
    f.type = type;
    f.count = count;
    f.offset = static_cast<int32_t>(offset);
    f.pointerType = pointerType;
    f.allocUsedId = allocUsedId;
    return f;
}

RecordDef recordType(uint16_t type, const char* name, uint32_t size, std::vector<FieldDef> fields, uint16_t flags = 0)
{
    RecordDef r;
    r.type = type;
    r.name = name;
    r.version = 1000;
    r.size = size;
    r.flags = flags;
    r.fields = std::move(fields);
    return r;
}

#define AT(type, member) offsetof(type, member)

// Ties each field id to a member by type, offset and element count. Offsets and sizes come from
// the compiler, so members may be moved within a struct, but a changed member type or array length
// must be changed here too. The ids belong to the file format and must stay.
Dictionary makeScanHeaderDictionary()
{
    Dictionary d;
    d.type = 1000;
    d.version = 1000;
    d.name = "Scan Header";
    std::vector<FieldDef> params = {
        field(1, kScnCrdresType, AT(ScnParams, resolution)),
        field(2, kScnCrdboxType, AT(ScnParams, scan_area)),
        field(3, kFloat, AT(ScnParams, exposure_time)),
        field(34, kFloat, AT(ScnParams, ref_bkg_time)),
        field(35, kFloat, AT(ScnParams, gain_setting)),
        field(4, kSignedShort, AT(ScnParams, light_mode)),
        field(5, kSignedShort, AT(ScnParams, color)),
        field(6, kSignedShort, AT(ScnParams, intf_type)),
        field(7, kSignedShort, AT(ScnParams, size_mode)),
        field(8, kSignedShort, AT(ScnParams, imaging_mode)),
    };
    // Five filter and laser slots, each kind with its own run of five ids: slot 2 uses 11, 16, 21
    // and 26. The offset steps by sizeof(DovraRef) through the member arrays.
    for (uint16_t i = 0; i < 5; ++i) {
        params.push_back(field(9 + i, kString, AT(ScnParams, filter_name) + i * sizeof(DovraRef)));
        params.push_back(field(14 + i, kString, AT(ScnParams, filter_id) + i * sizeof(DovraRef)));
        params.push_back(field(19 + i, kString, AT(ScnParams, laser_name) + i * sizeof(DovraRef)));
        params.push_back(field(24 + i, kString, AT(ScnParams, laser_id) + i * sizeof(DovraRef)));
    }
    params.push_back(field(29, kFloat, AT(ScnParams, pmt_voltage)));
    params.push_back(field(30, kUnsignedShort, AT(ScnParams, dark_type)));
    params.push_back(field(31, kUnsignedShort, AT(ScnParams, live_count)));
    params.push_back(field(32, kString, AT(ScnParams, app_name)));
    params.push_back(field(33, kUnsignedShort, AT(ScnParams, flat_field)));

    // Nested structs such as cal and params are fields whose type is another record of this list.
    // Of the pointer fields, 46 takes its count from field 45 and gray response field 12 from
    // field 13.
    d.records = {
        recordType(kScnType, "SCN", sizeof(SCN),
                   {
                       field(1, kUnsignedByte, AT(SCN, filevers), 6),
                       field(2, kUnsignedByte, AT(SCN, creation_date), 25),
                       field(3, kUnsignedByte, AT(SCN, last_use_date), 25),
                       field(4, kUnsignedByte, AT(SCN, user_id), 20),
                       field(5, kUnsignedByte, AT(SCN, prog_name), 20),
                       field(6, kUnsignedByte, AT(SCN, scanner), 40),
                       field(7, kUnsignedByte, AT(SCN, old_description), 80),
                       field(8, kUnsignedByte, AT(SCN, old_comment), 80),
                       field(31, kString, AT(SCN, desc)),
                       field(9, kSignedShort, AT(SCN, pH_orient)),
                       field(10, kSignedShort, AT(SCN, Mr_orient)),
                       field(11, kUnsignedShort, AT(SCN, nxpix)),
                       field(12, kUnsignedShort, AT(SCN, nypix)),
                       field(13, kSignedShort, AT(SCN, data_fmt)),
                       field(14, kSignedShort, AT(SCN, bytes_per_pix)),
                       field(15, kFloat, AT(SCN, max_OD)),
                       field(16, kUnsignedShort, AT(SCN, pix_at_max_OD)),
                       field(17, kFloat, AT(SCN, img_size_x)),
                       field(18, kFloat, AT(SCN, img_size_y)),
                       field(19, kUnsignedShort, AT(SCN, min_pix)),
                       field(20, kUnsignedShort, AT(SCN, max_pix)),
                       field(21, kUnsignedShort, AT(SCN, mean_pix)),
                       field(34, kUnsignedShort, AT(SCN, data_ceiling)),
                       field(35, kUnsignedShort, AT(SCN, data_floor)),
                       field(24, kScnCalibInfoType, AT(SCN, cal)),
                       field(25, kScnFormulaType, AT(SCN, formula)),
                       field(30, kScnImgStateType, AT(SCN, imgstate)),
                       field(33, kScnQtyInfoType, AT(SCN, qinf)),
                       field(36, kScnParamsType, AT(SCN, params)),
                       field(37, kString, AT(SCN, history)),
                       field(26, kSignedShort, AT(SCN, color)),
                       field(27, kSignedShort, AT(SCN, light_mode)),
                       field(28, kSignedShort, AT(SCN, size_mode)),
                       field(22, kUnsignedShort, AT(SCN, norm_pix)),
                       field(23, kUnsignedShort, AT(SCN, bkgd_pix)),
                       field(38, kScnImglocType, AT(SCN, faint_loc)),
                       field(39, kScnImglocType, AT(SCN, small_loc)),
                       field(40, kScnImgboxType, AT(SCN, large_box)),
                       field(41, kScnImgboxType, AT(SCN, bkgd_box)),
                       field(42, kString, AT(SCN, dtct_parm_name)),
                       field(45, kSignedShort, AT(SCN, m_prm_str_used)),
                       field(46, kPointer, AT(SCN, m_prm_str), 1, kString, 45),
                       field(47, kScnImgboxType, AT(SCN, m_dataArea)),
                       field(32, kUnsignedShort, AT(SCN, m_endian)),
                       field(29, kUnsignedLong, AT(SCN, m_id32)),
                       field(43, kSignedLong8, AT(SCN, m_scnId)),
                   },
                   kKeepContents),
        recordType(kScnCalibInfoType, "ScnCalibInfo", sizeof(ScnCalibInfo),
                   {
                       field(1, kSignedShort, AT(ScnCalibInfo, calfmt)),
                       field(2, kSignedShort, AT(ScnCalibInfo, dettyp)),
                       field(3, kSignedShort, AT(ScnCalibInfo, isotop)),
                       field(4, kUnsignedLong, AT(ScnCalibInfo, gel_run_date)),
                       field(5, kSignedLong, AT(ScnCalibInfo, cnts_loaded)),
                       field(6, kUnsignedLong, AT(ScnCalibInfo, xpo_start_date)),
                       field(7, kFloat, AT(ScnCalibInfo, xpo_length)),
                   }),
        recordType(kScnFormulaType, "ScnFormula", sizeof(ScnFormula),
                   {
                       field(1, kSignedShort, AT(ScnFormula, type)),
                       field(2, kSignedShort, AT(ScnFormula, units)),
                       field(3, kDouble, AT(ScnFormula, c_pro)),
                       field(4, kDouble, AT(ScnFormula, c_exp)),
                   }),
        recordType(kScnImglocType, "ScnImgloc", sizeof(ScnImgloc),
                   {field(1, kSignedLong, AT(ScnImgloc, x)), field(2, kSignedLong, AT(ScnImgloc, y))}),
        recordType(kScnImgboxType, "ScnImgbox", sizeof(ScnImgbox),
                   {field(1, kScnImglocType, AT(ScnImgbox, first)), field(2, kScnImglocType, AT(ScnImgbox, last))}),
        recordType(kScnImgStateType, "ScnImgState", sizeof(ScnImgState),
                   {
                       field(3, kFloat, AT(ScnImgState, mincon)),
                       field(4, kFloat, AT(ScnImgState, maxcon)),
                       field(1, kScnImgboxType, AT(ScnImgState, in)),
                       field(2, kScnImgboxType, AT(ScnImgState, out)),
                       field(8, kFloat, AT(ScnImgState, low_frac)),
                       field(9, kFloat, AT(ScnImgState, high_frac)),
                       field(5, kUnsignedLong, AT(ScnImgState, state)),
                       field(6, kFloat, AT(ScnImgState, gamma)),
                       field(7, kDouble, AT(ScnImgState, aspect)),
                   }),
        recordType(kScnQtyInfoType, "ScnQtyInfo", sizeof(ScnQtyInfo),
                   {
                       field(1, kFloat, AT(ScnQtyInfo, qty_range)),
                       field(2, kSignedShort, AT(ScnQtyInfo, qty_units)),
                       field(3, kSignedShort, AT(ScnQtyInfo, blackIsZero)),
                       field(4, kUnsignedShort, AT(ScnQtyInfo, scanner_maxpix)),
                       field(5, kSignedShort, AT(ScnQtyInfo, scanner_units)),
                       field(6, kUnsignedShort, AT(ScnQtyInfo, scanner_bias)),
                       field(7, kFloat, AT(ScnQtyInfo, scanner_maxqty)),
                       field(8, kUnsignedShort, AT(ScnQtyInfo, calstep_count)),
                       field(9, kUnsignedShort, AT(ScnQtyInfo, calstep_raw), kCalibrationSteps),
                       field(10, kFloat, AT(ScnQtyInfo, calstep_qty), kCalibrationSteps),
                       field(11, kFloat, AT(ScnQtyInfo, calstep_qty_offset)),
                       field(12, kPointer, AT(ScnQtyInfo, gray_response_data), 1, kGrayResponseDataType, 13),
                       field(13, kUnsignedLong, AT(ScnQtyInfo, gray_response_len)),
                       field(14, kFloat, AT(ScnQtyInfo, gray_response_factor)),
                   },
                   kKeepContents),
        recordType(kScnCrdlocType, "ScnCrdloc", sizeof(ScnCrdloc),
                   {field(1, kFloat, AT(ScnCrdloc, x)), field(2, kFloat, AT(ScnCrdloc, y))}),
        recordType(kScnCrdresType, "ScnCrdres", sizeof(ScnCrdres),
                   {field(1, kFloat, AT(ScnCrdres, x)), field(2, kFloat, AT(ScnCrdres, y))}),
        recordType(kScnCrdboxType, "ScnCrdbox", sizeof(ScnCrdbox),
                   {field(1, kScnCrdlocType, AT(ScnCrdbox, first)), field(2, kScnCrdlocType, AT(ScnCrdbox, last))}),
        recordType(kScnParamsType, "ScnParams", sizeof(ScnParams), params),
        recordType(kGrayResponseDataType, "GrayResponseData", sizeof(GrayResponseData),
                   {field(1, kUnsignedShort, AT(GrayResponseData, GR_Data))}),
    };
    for (RecordDef& r : d.records)
        r.version = 1000;
    d.prepare();
    return d;
}

#undef AT

// Reads the SCN record into the scan record itself and every other record
// into memory of its own. A second SCN, or one of several elements, has no
// place to go and makes the file unreadable.
class ScanRecordAllocator : public RecordAllocator
{
public:
    explicit ScanRecordAllocator(SCN& scn) : mScn(scn) {}

    uint8_t* allocate(uint64_t bytes, uint16_t type, const Census& census) override
    {
        if (type != kScnType)
            return mHeap.allocate(bytes, type, census);
        // A size other than one SCN means several elements or another layout; writing it into mScn
        // would overrun it.
        if (mTaken || bytes != sizeof(SCN))
            throw CVLSFileException(kBadFormat);
        mTaken = true;
        return reinterpret_cast<uint8_t*>(&mScn);
    }

    bool taken() const { return mTaken; }

private:
    SCN& mScn;
    HeapAllocator mHeap;
    bool mTaken = false;
};

// N is taken from the array itself, so the copy limit cannot disagree with the size of the field.
template <std::size_t N>
void setText(char (&field)[N], const std::string& text)
{
    boundedCopy(field, N, text.c_str());
}

// A reference that leads to no string gives an empty text. optionalTextOf keeps that case apart
// from a string that is present but empty.
std::string textOf(const SegmentRead& read, DovraRef id)
{
    const RecordEntry* e = read.entry(id, kStringData);
    return e ? fixedText(e->data, e->count) : std::string();
}

std::optional<std::string> optionalTextOf(const SegmentRead& read, DovraRef id)
{
    const RecordEntry* e = read.entry(id, kStringData);
    if (!e)
        return std::nullopt;
    return fixedText(e->data, e->count);
}

// Real arithmetic on the tables can leave the 16-bit range (or give NaN when a
// damaged file supplies the operands); such values are pinned, not undefined.
uint16_t pinned(double value)
{
    // Written as a negated comparison so that NaN, which compares false with everything, also ends
    // as 0.
    if (!(value > 0.0))
        return 0;
    if (value >= 65535.0)
        return 65535;
    return static_cast<uint16_t>(value);
}

// Halves go up: 2.5 gives 3. The result is pinned to 0 ... 65535.
uint16_t rounded(double value)
{
    return pinned(std::floor(value + 0.5));
}

// Skips leading spaces, which from_chars does not do itself, and reads the number the same way
// under every locale. Text without a number gives 0.0 and so counts as older than 3.1 in
// applyFixUps.
double fileVersion(const char (&filevers)[6])
{
    const std::string text = fixedText(filevers, sizeof filevers);
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    double value = 0.0;
    std::from_chars(text.data() + i, text.data() + text.size(), value);
    return value;
}

// The neutral display state: the full range 0 to 1, with gamma and aspect of 1. The state flag
// becomes 0.
void resetImageState(ScnImgState& s)
{
    s = ScnImgState{};
    s.high_frac = 1.0f;
    s.gamma = 1.0f;
    s.aspect = 1.0;
}

int64_t secondsNow()
{
    return static_cast<int64_t>(std::time(nullptr));
}
} // namespace

// Display codes start one above the file codes, so Int is 5 in the file and 6 here. File codes 8
// and 9 (CNT and MDD) share display code 9, and codes out of range count as OD.
int legacyDisplayCode(int fileCode)
{
    static const int codes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 9};
    return fileCode >= 0 && fileCode <= 9 ? codes[fileCode] : 1;
}

// The way back from legacyDisplayCode, except that MDD cannot be recovered: 9 gives CNT, as does
// 10. Display code 7 and all codes not listed give ODu.
int legacyFileCode(int displayCode)
{
    switch (displayCode) {
    case 1:
        return 0;
    case 2:
        return 1;
    case 3:
        return 2;
    case 4:
        return 3;
    case 5:
        return 4;
    case 6:
        return 5;
    case 8:
        return 7;
    case 9:
    case 10:
        return 8;
    default:
        return 6;
    }
}

const char* legacyFileUnitsName(int fileCode)
{
    static const char* const names[] = {"OD", "PSL", "CPM", "HLU", "RD", "Int", "ODu", "RDu", "CNT", "MDD"};
    return fileCode >= 0 && fileCode <= 9 ? names[fileCode] : "unknown";
}

// Indexed by display code, not file code; passing a file code would name the unit before the right
// one.
const char* legacyDisplayUnitsText(int displayCode)
{
    static const char* const texts[] = {"units?", "OD", "PSL/mm^2", "CPM/mm^2", "HLU", "RD",
                                        "INT",    "ODu", "RDu",     "CNT",      "DPM", "User"};
    return displayCode >= 0 && displayCode <= 11 ? texts[displayCode] : "Illegal unit";
}

// Takes a display code too. Codes that are not listed, also unknown ones, give 1 and leave values
// unchanged.
double legacyUnitFactor(int displayCode)
{
    switch (displayCode) {
    case 2:
    case 3:
    case 4:
    case 9:
    case 10:
        return 100.0;
    default:
        return 1.0;
    }
}

LegacyScanRecord::LegacyScanRecord()
{
    char name[32];
    std::snprintf(name, sizeof name, "scn0x%p", static_cast<void*>(this));
    mName = name;
    setDefaults();
}

LegacyScanRecord::~LegacyScanRecord() = default;

// Built at the first call and shared by all records; initialization of a local static is
// thread-safe.
const Dictionary& LegacyScanRecord::scanHeaderDictionary()
{
    static const Dictionary dictionary = makeScanHeaderDictionary();
    return dictionary;
}

// Clears the whole structure first, so members not named here are 0. The defaults describe 16-bit
// linear data in Int from 0 to 65535.
void LegacyScanRecord::setDefaults()
{
    std::memset(&scn, 0, sizeof scn);
    setText(scn.filevers, "3.2");
    const std::string now = formatDate(secondsNow());
    setText(scn.creation_date, now);
    setText(scn.last_use_date, now);
    setText(scn.user_id, "pcuser");
    setText(scn.scanner, "Unknown");
    scn.data_fmt = 2;
    scn.max_OD = 65535.0f;
    scn.pix_at_max_OD = 65535;
    // Type -1 means that there is no formula; quantityUnits, hasGrayResponse and hasStepTablet all
    // test for it. c_pro comes out as 65535 / 65535 = 1.
    scn.formula.type = -1;
    scn.formula.c_pro = scn.max_OD / scn.pix_at_max_OD;
    scn.qinf.qty_range = scn.max_OD;
    scn.qinf.scanner_maxqty = scn.max_OD;
    scn.qinf.scanner_maxpix = scn.pix_at_max_OD;
    scn.qinf.qty_units = kUnitsInt;
    scn.qinf.scanner_units = kUnitsInt;
    resetImageState(scn.imgstate);
    scn.size_mode = 1;
    scn.m_scnId = ScanDataItem::newScanId();
}

// Reads the header straight into scn, then follows the references while the segment's data still
// exists, and last repairs the values. applyFixUps needs the texts, so it must come after
// resolveReferences.
void LegacyScanRecord::read(SFB_Handle& handle)
{
    loadDictionary(handle, kScanDictionarySegment, 0);
    // The constructor has already given the record a new id. Both fields get marker values here,
    // so that afterwards a value from the file can be told from a default.
    scn.m_endian = kEndianNotRead;
    scn.m_scnId = 0;
    ScanRecordAllocator allocator(scn);
    const SegmentRead read = readSegment(handle, kScanHeaderSegment, 0, &scanHeaderDictionary(), &allocator);
    mHasScn = allocator.taken();
    resolveReferences(read);
    // Neither field was in the file: the byte order is taken as 0, meaning no swapping, and the id
    // becomes the current time. When only the id is missing, applyFixUps finds one.
    if (scn.m_endian == kEndianNotRead && scn.m_scnId == 0) {
        scn.m_endian = 0;
        scn.m_scnId = secondsNow();
    }
    applyFixUps();
}

// Copies every text and array the header refers to into members of this object, since the entries
// belong to the segment read and are gone when read() returns. Inconsistent counts raise
// CVLSFileException.
void LegacyScanRecord::resolveReferences(const SegmentRead& read)
{
    desc = textOf(read, scn.desc);
    history = textOf(read, scn.history);
    dtctParmName = textOf(read, scn.dtct_parm_name);
    // Optional texts let the import tell a filter that is absent from one with an empty name.
    for (int i = 0; i < 5; ++i) {
        filterName[i] = optionalTextOf(read, scn.params.filter_name[i]);
        filterId[i] = optionalTextOf(read, scn.params.filter_id[i]);
        laserName[i] = optionalTextOf(read, scn.params.laser_name[i]);
        laserId[i] = optionalTextOf(read, scn.params.laser_id[i]);
    }
    appName = optionalTextOf(read, scn.params.app_name);

    // Counts stated beside an array must not exceed what was really read.
    prmStrings.clear();
    // Checked before the cast to unsigned below, where a negative count would turn into a huge
    // one.
    if (scn.m_prm_str_used < 0)
        throw CVLSFileException(kBadFormat);
    if (scn.m_prm_str_used > 0) {
        const RecordEntry* texts = read.entry(scn.m_prm_str, kString);
        if (!texts || texts->count < static_cast<uint32_t>(scn.m_prm_str_used))
            throw CVLSFileException(kBadFormat);
        // The array holds 4-byte string ids; element 3, for example, lies at byte 12. An id
        // without a string adds an empty text, so positions are kept.
        for (int16_t i = 0; i < scn.m_prm_str_used; ++i)
            prmStrings.push_back(textOf(read, loadHost<uint32_t>(texts->data + std::size_t(i) * 4)));
    }
    grayResponse.clear();
    // The curve must have at least the stated number of entries, or the copy would read past its
    // end. Surplus entries are dropped.
    if (scn.qinf.gray_response_len > 0) {
        const RecordEntry* curve = read.entry(scn.qinf.gray_response_data, kGrayResponseDataType);
        if (!curve || curve->count < scn.qinf.gray_response_len)
            throw CVLSFileException(kBadFormat);
        grayResponse.resize(scn.qinf.gray_response_len);
        std::memcpy(grayResponse.data(), curve->data, grayResponse.size() * sizeof(uint16_t));
    }
    // The step loops run up to this count and index fixed arrays of kCalibrationSteps elements.
    if (scn.qinf.calstep_count > kCalibrationSteps)
        throw CVLSFileException(kBadFormat);

    // The ids meant something only within the read.
    scn.desc = scn.history = scn.dtct_parm_name = scn.m_prm_str = 0;
    scn.qinf.gray_response_data = 0;
    std::fill(std::begin(scn.params.filter_name), std::end(scn.params.filter_name), 0);
    std::fill(std::begin(scn.params.filter_id), std::end(scn.params.filter_id), 0);
    std::fill(std::begin(scn.params.laser_name), std::end(scn.params.laser_name), 0);
    std::fill(std::begin(scn.params.laser_id), std::end(scn.params.laser_id), 0);
    scn.params.app_name = 0;
}

// Brings headers of different ages to one form, so the rest of the class can rely on the quantity
// fields, the description and a non-zero id.
void LegacyScanRecord::applyFixUps()
{
    ScnQtyInfo& q = scn.qinf;
    // Before 3.1 the quantity fields carry no meaning of their own: ranges come from max_OD and
    // pix_at_max_OD, and unit code 0 makes both sides OD.
    if (fileVersion(scn.filevers) < 3.1) {
        q.scanner_maxqty = scn.max_OD;
        q.qty_range = scn.max_OD;
        q.scanner_maxpix = scn.pix_at_max_OD;
        q.scanner_units = 0;
        q.scanner_bias = 0;
        q.qty_units = 0;
        q.blackIsZero = 0;
    } else if (scn.formula.type != -1) {
        // With a formula, the formula's units and the older limits take precedence. qty_range is
        // left as it was read.
        q.scanner_maxqty = scn.max_OD;
        q.scanner_maxpix = scn.pix_at_max_OD;
        q.qty_units = scn.formula.units;
    }

    // NaN fails these comparisons too, so a damaged fraction resets the display state just like
    // one outside 0 ... 1.
    const ScnImgState& s = scn.imgstate;
    const bool fractionsValid = s.low_frac >= 0.0f && s.low_frac <= 1.0f && s.high_frac >= 0.0f && s.high_frac <= 1.0f;
    if (s.state == 0 || !fractionsValid)
        resetImageState(scn.imgstate);

    // Logarithmic units of 16-bit samples end near log10(65536) = 4.8, so a range above 5 cannot
    // belong to them. A range of 65535, for example, becomes 3.0.
    if ((q.qty_units == kUnitsODu || q.qty_units == kUnitsRDu) && q.qty_range > 5.0f) {
        q.qty_range = 3.0f;
        q.scanner_maxqty = 3.0f;
    }

    // Older headers have two fixed 80-byte fields in place of the long description. They are
    // joined with a line break if both hold text, and a description that is already there is never
    // replaced.
    if (isBlank(desc)) {
        const std::string description = fixedText(scn.old_description, sizeof scn.old_description);
        const std::string comment = fixedText(scn.old_comment, sizeof scn.old_comment);
        const bool hasDescription = !isBlank(description), hasComment = !isBlank(comment);
        if (hasDescription && hasComment)
            desc = description + "\n" + comment;
        else if (hasDescription)
            desc = description;
        else if (hasComment)
            desc = comment;
        if (desc.size() > kDescriptionLimit)
            desc.resize(kDescriptionLimit);
    }

    // The id comes from the 64-bit field, then the 32-bit one, then is made new. Only a new id
    // marks the record as modified, since the other two come from the file.
    if (scn.m_scnId == 0)
        scn.m_scnId = scn.m_id32;
    if (scn.m_scnId == 0) {
        scn.m_scnId = ScanDataItem::newScanId();
        markModified();
    }
}

// The scanner's own limit goes first; 0 there means not stated, and pix_at_max_OD takes its place.
uint16_t LegacyScanRecord::maxRawValue() const
{
    return scn.qinf.scanner_maxpix != 0 ? scn.qinf.scanner_maxpix : scn.pix_at_max_OD;
}

// Takes the first limit that is not 0: quantity range, scanner maximum, max_OD. Only when all
// three are 0 is the quantity table built and read at the largest raw value, which is why this
// method is not const.
double LegacyScanRecord::maxQuantity()
{
    if (scn.qinf.qty_range != 0.0f)
        return scn.qinf.qty_range;
    if (scn.qinf.scanner_maxqty != 0.0f)
        return scn.qinf.scanner_maxqty;
    if (scn.max_OD != 0.0f)
        return scn.max_OD;
    const uint16_t* table = claimQuantityTable();
    if (!table)
        return maxRawValue(); // no limit known: values read as they are stored
    // An 8-bit table has 256 entries while the stated maximum may be larger; a maximum of 65535
    // then reads entry 255. The table is not empty here, so size() - 1 does not wrap.
    const std::size_t at = std::min<std::size_t>(maxRawValue(), mQtyTable.size() - 1);
    const double quantity = table[at] * mQtyScale;
    releaseQuantityTable();
    return quantity;
}

// Without a formula the units are those of the quantity fields; with one, the formula has its own.
int LegacyScanRecord::quantityUnits() const
{
    return scn.formula.type == -1 ? scn.qinf.qty_units : scn.formula.units;
}

// Samples at or above this count as saturated only if the file says so; without a stated ceiling
// the largest raw value is used.
uint16_t LegacyScanRecord::dataCeiling() const
{
    if (scn.data_ceiling != 0)
        return scn.data_ceiling;
    return maxRawValue();
}

// A formula switches the curve off even if the file holds one; the same goes for the step tablet
// below.
bool LegacyScanRecord::hasGrayResponse() const
{
    return scn.formula.type == -1 && scn.qinf.gray_response_len != 0;
}

bool LegacyScanRecord::hasStepTablet() const
{
    return scn.formula.type == -1 && scn.qinf.calstep_count != 0;
}

// Looks in the acquisition parameters, then in the header, then guesses from the units: 2 for Int,
// otherwise 1. The answer is stored in the parameters, so later calls repeat it even if the units
// change in between.
int LegacyScanRecord::sizeMode()
{
    int mode = scn.params.size_mode;
    if (mode == 0)
        mode = scn.size_mode;
    if (mode == 0)
        mode = quantityUnits() == kUnitsInt ? 2 : 1;
    scn.params.size_mode = static_cast<int16_t>(mode);
    return mode;
}

// The quantity table depends on the scanner units, so it is dropped and built again at the next
// claim. Pointers from earlier claims of the table must not be used after this call.
void LegacyScanRecord::setScannerUnits(int fileCode)
{
    mQtyTable.clear();
    mQtyBuilt = false;
    mQtyScale = 0.0;
    scn.qinf.scanner_units = static_cast<int16_t>(fileCode);
    markModified();
}

// Also moves the last-use date to now; the other dates and the id stay.
void LegacyScanRecord::markModified()
{
    mModified = true;
    setText(scn.last_use_date, formatDate(secondsNow()));
}

// Gives the samples as one plane, mapped from the file if they can be used as they lie there,
// otherwise read into memory. Later claims share the plane. The handle is needed only when nothing
// is in memory yet; without one, or for an empty image, the result is null.
const uint8_t* LegacyScanRecord::claimPixels(SFB_Handle* handle)
{
    if (mPlane) {
        ++mPixelClaims;
        return mPlane;
    }
    // A plane read earlier is still in memory after its last release and is used again without
    // touching the file.
    if (!mReadPlane.empty()) {
        mPlane = mReadPlane.data();
        ++mPixelClaims;
        return mPlane;
    }
    // Computed in 64 bits: 65535 by 65535 pixels of two bytes need about 8.6 billion bytes, more
    // than 32 bits can hold.
    const uint64_t bytes = uint64_t(scn.nxpix) * scn.nypix * (is16Bit() ? 2 : 1);
    if (bytes == 0 || !handle)
        return nullptr;
    const SegmentCursor segment = openSegment(*handle, kPixelSegment, 0);
    // The plane must lie inside its segment, never in the bytes after it.
    if (segment.length < bytes)
        throw CVLSFileException(kUnexpectedEnd);

    // Mapping hands out the file's own bytes, so it is possible only for data format 2 and if no
    // bytes need swapping. In 8-bit data m_endian plays no part.
    const bool mustRead = scn.data_fmt != 2 || (is16Bit() && scn.m_endian != 0);
    if (!mustRead) {
        // The view starts at the beginning of the file and ends with the plane, hence the segment
        // offset is added to reach the first sample.
        mView = mapFileView(*handle, segment.offset + bytes);
        mPlane = mView->data() + segment.offset;
        mPixelsMapped = true;
        ++mPixelClaims;
        return mPlane;
    }
    std::vector<uint8_t> plane(static_cast<std::size_t>(bytes));
    SegmentCursor body = segment;
    body.byteOrder = kIntel; // the plane is raw samples; its order is m_endian's
    SegmentStream stream(body);
    stream.readExact(plane.data(), plane.size());
    // Swaps each pair in place, so bytes 12 34 become 34 12. m_endian then describes the plane in
    // memory and no longer the file. For that reason mReadPlane must be kept: dropping it would
    // let the next claim map the unswapped bytes.
    if (is16Bit() && scn.m_endian != 0) {
        for (std::size_t i = 0; i + 1 < plane.size(); i += 2)
            std::swap(plane[i], plane[i + 1]);
        scn.m_endian = 0;
    }
    mReadPlane = std::move(plane);
    mPlane = mReadPlane.data();
    mPixelsMapped = false;
    mPixelClaims = 1;
    return mPlane;
}

// Only the last release lets go of the plane. Pointers into a mapped plane are invalid from then
// on.
void LegacyScanRecord::releasePixels()
{
    if (mPixelClaims >= 2) {
        --mPixelClaims;
        return;
    }
    mPixelClaims = 0;
    mPlane = nullptr;
    // A mapped plane is unmapped; a read plane stays in memory for the next claim.
    mView.reset();
    mPixelsMapped = false;
}

// Points into the record's own copy of the curve, so it stays valid as long as the record lives
// and is not read again.
const uint16_t* LegacyScanRecord::claimGrayResponse()
{
    if (grayResponse.empty())
        return nullptr;
    ++mGrayClaims;
    return grayResponse.data();
}

void LegacyScanRecord::releaseGrayResponse()
{
    if (mGrayClaims > 0)
        --mGrayClaims;
}

// Builds the table at the first claim only. Null means that the scanner maximum is 0; a table
// whose filling failed is still handed out.
const uint16_t* LegacyScanRecord::claimQuantityTable()
{
    if (!mQtyBuilt)
        buildQuantityTable();
    if (mQtyTable.empty())
        return nullptr;
    ++mQtyClaims;
    return mQtyTable.data();
}

void LegacyScanRecord::releaseQuantityTable()
{
    if (mQtyClaims > 0)
        --mQtyClaims;
}

// Sizes the table, then fills it from the formula or from the calibration. Filling may also change
// units or formula constants in the record.
void LegacyScanRecord::buildQuantityTable()
{
    // Set before any work, so a build that fails is not repeated at every claim. setScannerUnits
    // clears it.
    mQtyBuilt = true;
    const uint16_t maxPix = scn.qinf.scanner_maxpix;
    // The tables divide by this maximum or by its logarithm, so without it there is no table at
    // all.
    if (maxPix == 0)
        return;
    // One entry for each raw value: a 16-bit maximum of 4095 gives 4096 entries, while 8-bit data
    // gets 256 whatever the maximum.
    mQtyTable.assign(is16Bit() ? std::size_t(maxPix) + 1 : 256, 0);
    try {
        if (scn.formula.type == -1)
            fillCalibrationTable();
        else
            fillFormulaTable();
    } catch (const DovraException& e) {
        // The table keeps what was filled before the failure.
        diagnostics("%s\n", e.message().c_str());
    }
}

// Fills the 256 entries for 8-bit data from the formula type and sets the scale that turns entries
// back into quantities. Types 1 to 3 spread their curve over 0 ... 65280 to make use of the 16-bit
// entries.
void LegacyScanRecord::fillFormulaTable()
{
    if (is16Bit()) {
        // The table keeps its zeros, and with a scale of 0 every quantity reads as 0.
        diagnostics("%s(): scaling not supported on 16-bit data.\n", "buildQuantityTable");
        mQtyScale = 0.0;
        return;
    }
    ScnFormula& f = scn.formula;
    // A lone positive exponent is taken as the proportional constant and the exponent becomes 0.
    // The record itself changes, so it is marked as modified.
    if (!(f.c_pro > 0.0) && f.c_exp > 0.0) {
        f.c_pro = f.c_exp;
        f.c_exp = 0.0;
        markModified();
    }
    // Types 2 and 3 divide by this constant, so zero, negative and NaN values are replaced by 1.
    if (!(f.c_pro > 0.0))
        f.c_pro = 1.0;
    const double cPro = f.c_pro, cExp = f.c_exp;
    std::vector<uint16_t>& t = mQtyTable;
    switch (f.type) {
    // Proportional: raw 10 is stored as 2560, and 2560 * cPro / 256 gives 10 * cPro. The largest
    // entry, 255 * 256 = 65280, still fits 16 bits.
    case 0:
        for (std::size_t i = 0; i < t.size(); ++i)
            t[i] = static_cast<uint16_t>(256 * i);
        mQtyScale = cPro / 256.0;
        break;
    // Quantity is cPro * exp((i - pix_at_max_OD) * cExp), so raw pix_at_max_OD is stored as 65280
    // and reads as cPro. The exponential never reaches 0, so entry 0 is set by hand.
    case 1:
        t[0] = 0;
        for (std::size_t i = 1; i < t.size(); ++i)
            t[i] = rounded(65280.0 * std::exp((double(i) - scn.pix_at_max_OD) * cExp));
        mQtyScale = cPro / 65280.0;
        break;
    case 2: {
        // Chosen so that raw 255 is stored as 65280; the scale 1 / b undoes it. The quantity read
        // back is i * cPro * exp(i * cExp).
        const double b = 65280.0 / (std::exp(255.0 * cExp) * 255.0 * cPro);
        t[0] = 0;
        for (std::size_t i = 1; i < t.size(); ++i)
            t[i] = rounded(std::exp(double(i) * cExp) * double(i) * cPro * b);
        mQtyScale = 1.0 / b;
        break;
    }
    case 3: {
        // The same normalization for the curve (exp(i * cExp) - 1) * cPro, again with 65280 at raw
        // 255.
        const double d = 65280.0 / ((std::exp(255.0 * cExp) - 1.0) * cPro);
        t[0] = 0;
        for (std::size_t i = 1; i < t.size(); ++i)
            t[i] = rounded((std::pow(std::exp(cExp), double(i)) - 1.0) * cPro * d);
        mQtyScale = 1.0 / d;
        break;
    }
    default:
        for (std::size_t i = 0; i < t.size(); ++i)
            t[i] = static_cast<uint16_t>(256 * i);
        mQtyScale = 1.0;
        break;
    }
}

// Picks the way of filling by the pair of scanner and quantity units. Pairs without a conversion
// are reported and leave the table at its zeros. Exceptions raised here or in the step tablet end
// in buildQuantityTable.
void LegacyScanRecord::fillCalibrationTable()
{
    ScnQtyInfo& q = scn.qinf;
    // The fill methods need an entry for the scanner maximum itself. This fails for 8-bit data
    // with a maximum above 255.
    if (mQtyTable.size() <= q.scanner_maxpix) {
        char text[128];
        std::snprintf(text, sizeof text, "scn->qty_table_len(%d) too short; less than scanner range(%d)",
                      static_cast<int>(mQtyTable.size()), q.scanner_maxpix + 1);
        throw DovraException(text);
    }
    const int su = q.scanner_units, qu = q.qty_units;
    const bool qtyOD = qu == kUnitsOD || qu == kUnitsRD;
    const bool qtyODu = qu == kUnitsODu || qu == kUnitsRDu;
    auto unsupported = [&] {
        diagnostics("%s(): unsupported unit conversion(from %s to %s)\n", "buildQuantityTable", legacyFileUnitsName(su),
                    legacyFileUnitsName(qu));
    };
    switch (su) {
    case kUnitsInt:
        // True OD or RD from linear samples needs a step tablet.
        if (qtyOD) {
            if (hasStepTablet()) {
                fillStepTabletTable();
            } else {
                // Without a tablet only the logarithm of the samples is known, so the units are
                // changed to ODu or RDu. The formula's units follow, to keep both places equal.
                fillLogTable();
                q.qty_units = static_cast<int16_t>(qu == kUnitsOD ? kUnitsODu : kUnitsRDu);
                scn.formula.units = q.qty_units;
                markModified();
            }
        } else if (qu == kUnitsInt) {
            fillLinearTable();
        } else if (qtyODu) {
            fillLogTable();
        } else {
            unsupported();
        }
        break;
    case kUnitsODu:
    case kUnitsRDu:
        if (qtyOD) {
            // The samples are logarithmic already, and tablet steps cannot be applied to them. The
            // text goes to the diagnostics, not to the caller of claimQuantityTable.
            if (hasStepTablet())
                throw DovraException("Unsupported unit conversion (from ODu to OD)");
            fillLinearTable();
        } else if (qtyODu) {
            fillLinearTable();
        } else {
            unsupported();
        }
        break;
    case kUnitsCNT:
        // Counts become ODu only by way of a gray response curve, which fillLinearTable applies.
        if ((qu == kUnitsODu && !grayResponse.empty()) || qu == kUnitsCNT)
            fillLinearTable();
        else
            unsupported();
        break;
    case kUnitsMDD:
        if (qu == kUnitsCPM || qu == kUnitsInt || qu == kUnitsODu || qu == kUnitsCNT)
            fillLinearTable();
        else
            unsupported();
        break;
    // For these scanner units the quantity units are not looked at; the samples are proportional
    // in every case.
    case kUnitsOD:
    case kUnitsPSL:
    case kUnitsCPM:
    case kUnitsHLU:
    case kUnitsRD:
        fillLinearTable();
        break;
    default:
        unsupported();
        break;
    }
}

// Fills the table in proportion to the raw value or, if the record has a gray curve, in proportion
// to the curve. Raw values above the scanner maximum or past the curve's end keep 65535.
void LegacyScanRecord::fillLinearTable()
{
    std::vector<uint16_t>& t = mQtyTable;
    const ScnQtyInfo& q = scn.qinf;
    std::fill(t.begin(), t.end(), 65535);
    if (!grayResponse.empty()) {
        // Stretches the curve so that its last value becomes 65535. With a last value of 1000, a
        // curve value of 200 is stored as 13107. A last value of 0 gives a factor of 0 instead of
        // a division by zero.
        const uint16_t last = grayResponse.back();
        const double f = last != 0 ? 65535.0 / last : 0.0;
        const std::size_t n = std::min(grayResponse.size(), t.size());
        for (std::size_t i = 0; i < n; ++i)
            t[i] = rounded(grayResponse[i] * f);
        mQtyScale = q.scanner_maxqty / 65535.0;
        return;
    }
    const unsigned m = q.scanner_maxpix;
    // A whole-number step keeps the entries exact. For a maximum of 4095 it is 16, and the last
    // entry is 65520.
    double step = std::floor(65535.0 / m);
    double divisor;
    // If the whole step would leave too much of the 16-bit range unused, the exact fraction is
    // taken. For a maximum of 40000 the whole step is 1 and reaches only 40000, so it becomes
    // 1.638 and the entries are rounded.
    if (step * m < 61440.0) {
        step = 65535.0 / m;
        divisor = 65535.0;
    } else {
        divisor = step * m;
    }
    for (unsigned i = 0; i <= m && i < t.size(); ++i)
        t[i] = rounded(step * i);
    // The divisor is the value of the last entry, so the scanner maximum reads back as
    // scanner_maxqty with either step.
    mQtyScale = q.scanner_maxqty / divisor;
}

// Stores log10(a / (a - i)) as a share of its largest value log10(a). With a maximum of 255, a is
// 256, raw 128 gives one eighth of 65535, stored as 8192, and raw 255 gives 65535.
void LegacyScanRecord::fillLogTable()
{
    std::vector<uint16_t>& t = mQtyTable;
    const ScnQtyInfo& q = scn.qinf;
    std::fill(t.begin(), t.end(), 65535);
    const unsigned m = q.scanner_maxpix;
    // One above the maximum, so that a - i is still 1 for the last raw value and never 0.
    const double a = double(m) + 1.0;
    for (unsigned i = 0; i <= m && i < t.size(); ++i)
        t[i] = rounded(65535.0 / std::log10(a) * std::log10(a / (a - i)));
    mQtyScale = q.scanner_maxqty / 65535.0;
}

// Interpolates between the tablet's steps on the logarithmic axis x = log10(a / (a - raw)), as
// 16-bit values. Checks the steps first, then works out each one's position and stored value, and
// last fills the entries segment by segment.
void LegacyScanRecord::fillStepTabletTable()
{
    std::vector<uint16_t>& t = mQtyTable;
    const ScnQtyInfo& q = scn.qinf;
    const unsigned m = q.scanner_maxpix;
    const double a = double(m) + 1.0;
    // Turns quantities into table values, so that a quantity equal to qty_range becomes 65535.
    const double scale = 65535.0 / q.qty_range;
    struct Step {
        double raw, quantity, x, value;
    };
    std::vector<Step> steps;
    // A starting point at raw 0 with just the offset as its quantity, so steps always holds one
    // element more than calstep_count.
    steps.push_back({0.0, q.calstep_qty_offset, 0.0, 0.0});
    for (int k = 0; k < q.calstep_count; ++k)
        steps.push_back({double(q.calstep_raw[k]), double(q.calstep_qty[k]) + q.calstep_qty_offset, 0.0, 0.0});
    if (q.calstep_count == 0)
        throw DovraException("bad calcurve data: raw not increasing\n\nStep count = 0");
    for (std::size_t k = 1; k < steps.size(); ++k) {
        // Steps must rise strictly, the first one above raw 0. The message lists all steps, the
        // starting point as number 0, to show which one is out of order.
        if (!(steps[k].raw > steps[k - 1].raw)) {
            std::string text = "bad calcurve data: raw not increasing\n\n";
            for (std::size_t j = 0; j < steps.size(); ++j) {
                char line[64];
                std::snprintf(line, sizeof line, "%2d)  %6d  %7.2f\n", static_cast<int>(j), static_cast<int>(steps[j].raw),
                              steps[j].quantity);
                text += line;
            }
            throw DovraException(text);
        }
    }
    for (Step& s : steps) {
        s.x = s.raw > 0.0 ? std::log10(a / (a - s.raw)) : 0.0;
        // Truncation toward zero, pinned to the representable range.
        const double v = s.quantity * scale;
        s.value = std::isfinite(v) ? std::trunc(std::max(-1e15, std::min(1e15, v))) : 0.0;
    }
    // In RD or RDu with at least three real steps, the value at raw 0 is extended from the line
    // through the first two. Raw 100 and 200 with values 1000 and 3000 give 1000 - 20 * 100 =
    // -1000. The negative value still shapes the first segment, and entry 0 is pinned to 0.
    const bool rdUnits = q.qty_units == kUnitsRD || q.qty_units == kUnitsRDu;
    if (rdUnits && steps.size() > 3) {
        const Step &s1 = steps[1], &s2 = steps[2];
        steps[0].value = s1.value - (s2.value - s1.value) / (s2.raw - s1.raw) * s1.raw;
    }
    // Entries that the loop does not reach, above the maximum or after a break, stay at the top
    // value.
    std::fill(t.begin(), t.end(), 65535);
    std::size_t k = 0;
    for (unsigned i = 0; i <= m && i < t.size(); ++i) {
        // In other units raw 0 means 0, even if the tablet has an offset.
        if (i == 0 && !rdUnits) {
            t[0] = 0;
            continue;
        }
        // Stops at the last segment, so raw values above the last step continue its slope, and
        // pinned() limits the result.
        while (k + 2 < steps.size() && i > steps[k + 1].raw)
            ++k;
        const Step &lo = steps[k], &hi = steps[k + 1];
        // Equal or NaN positions would make the division below meaningless; a step above the
        // scanner maximum plus one has a NaN position.
        if (!(hi.x > lo.x))
            break;
        const double x = std::log10(a / (a - i));
        const double v = lo.value + (hi.value - lo.value) * (x - lo.x) / (hi.x - lo.x);
        t[i] = pinned(std::trunc(v));
    }
    mQtyScale = q.scanner_maxqty / 65535.0;
}
