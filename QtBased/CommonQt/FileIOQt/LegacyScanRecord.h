// The scan record of an older scan file: the SCN header record as the
// program's own "Scan Header" dictionary lays it out, filled with defaults,
// overwritten by what the file holds, repaired where older file versions need
// it, and the buffers that belong to it (pixel plane, gray-response curve,
// quantity table) with their claim counts.
//
// A scan file has three segments: (128, 0) the writer's dictionary, (129, 0)
// the header records, whose SCN record is this one, and (130, 0) the pixel
// plane, nxpix x nypix samples of bytes_per_pix bytes, row after row.
#pragma once

#include "Container.h"
#include "Dictionary.h"
#include "RecordReader.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A reference between records as the reader holds it in memory: the record's
// id in the read (see RecordReader.h), 0 for none. The scan record resolves
// every reference into a value of its own right after reading.
using DovraRef = uint32_t;

struct ScnImgloc {
    int32_t x, y;
};
struct ScnImgbox {
    ScnImgloc first, last;
};
struct ScnCalibInfo {
    int16_t calfmt, dettyp, isotop;
    uint32_t gel_run_date;
    int32_t cnts_loaded;
    uint32_t xpo_start_date;
    float xpo_length;
};
struct ScnFormula {
    int16_t type; // -1 none, 0 "Linear", 1 "LogX", 2 "XLogX", 3 "LogXP1"
    int16_t units;
    double c_pro, c_exp;
};
struct ScnImgState {
    float mincon, maxcon;
    ScnImgbox in, out;
    float low_frac, high_frac;
    uint32_t state;
    float gamma;
    double aspect;
};
constexpr int kCalibrationSteps = 100;
struct ScnQtyInfo {
    float qty_range;
    int16_t qty_units, blackIsZero;
    uint16_t scanner_maxpix;
    int16_t scanner_units;
    uint16_t scanner_bias;
    float scanner_maxqty;
    uint16_t calstep_count;
    uint16_t calstep_raw[kCalibrationSteps];
    float calstep_qty[kCalibrationSteps];
    float calstep_qty_offset;
    DovraRef gray_response_data;
    uint32_t gray_response_len;
    float gray_response_factor;
};
struct GrayResponseData {
    uint16_t GR_Data;
};
struct ScnCrdloc {
    float x, y;
};
struct ScnCrdres {
    float x, y;
};
struct ScnCrdbox {
    ScnCrdloc first, last;
};
struct ScnParams {
    ScnCrdres resolution;
    ScnCrdbox scan_area;
    float exposure_time, ref_bkg_time, gain_setting;
    int16_t light_mode, color, intf_type, size_mode, imaging_mode;
    DovraRef filter_name[5], filter_id[5], laser_name[5], laser_id[5];
    float pmt_voltage;
    uint16_t dark_type, live_count;
    DovraRef app_name;
    uint16_t flat_field;
};
struct SCN {
    char filevers[6];
    char creation_date[25];
    char last_use_date[25];
    char user_id[20];
    char prog_name[20];
    char scanner[40];
    char old_description[80];
    char old_comment[80];
    DovraRef desc;
    int16_t pH_orient, Mr_orient;
    uint16_t nxpix, nypix;
    int16_t data_fmt; // 2: the pixel plane may be mapped from the file
    int16_t bytes_per_pix;
    float max_OD;
    uint16_t pix_at_max_OD;
    float img_size_x, img_size_y; // mm
    uint16_t min_pix, max_pix, mean_pix, data_ceiling, data_floor;
    ScnCalibInfo cal;
    ScnFormula formula;
    ScnImgState imgstate;
    ScnQtyInfo qinf;
    ScnParams params;
    DovraRef history;
    int16_t color, light_mode, size_mode;
    uint16_t norm_pix, bkgd_pix;
    ScnImgloc faint_loc, small_loc;
    ScnImgbox large_box, bkgd_box;
    DovraRef dtct_parm_name;
    int16_t m_prm_str_used;
    DovraRef m_prm_str;
    ScnImgbox m_dataArea;
    uint16_t m_endian; // non-zero: 16-bit samples are stored byte-swapped
    uint32_t m_id32;
    int64_t m_scnId;
};

// Record type numbers of the "Scan Header" dictionary.
enum ScanHeaderType : uint16_t {
    kScnType = 1000,
    kScnCalibInfoType = 1001,
    kScnFormulaType = 1002,
    kScnImglocType = 1003,
    kScnImgboxType = 1004,
    kScnImgStateType = 1005,
    kScnQtyInfoType = 1006,
    kScnCrdlocType = 1007,
    kScnCrdresType = 1008,
    kScnCrdboxType = 1009,
    kScnParamsType = 1010,
    kGrayResponseDataType = 1011,
};

// Units as the files store them.
enum LegacyFileUnits : int {
    kUnitsOD = 0,
    kUnitsPSL = 1,
    kUnitsCPM = 2,
    kUnitsHLU = 3,
    kUnitsRD = 4,
    kUnitsInt = 5,
    kUnitsODu = 6,
    kUnitsRDu = 7,
    kUnitsCNT = 8,
    kUnitsMDD = 9,
};

// Unit codes: file codes, the display codes the import shows them by, texts and factors.
int legacyDisplayCode(int fileCode);
int legacyFileCode(int displayCode);
const char* legacyFileUnitsName(int fileCode);
const char* legacyDisplayUnitsText(int displayCode);
double legacyUnitFactor(int displayCode);

class LegacyScanRecord
{
public:
    // A record with the defaults of a new scan.
    LegacyScanRecord();
    ~LegacyScanRecord();
    LegacyScanRecord(const LegacyScanRecord&) = delete;
    LegacyScanRecord& operator=(const LegacyScanRecord&) = delete;

    static const Dovra::Dictionary& scanHeaderDictionary();

    // Loads the file's dictionary, reads the header segment into this record
    // and applies the fix-ups. Raises the reader's exceptions; a record whose
    // counts exceed what it holds is refused as a bad file format.
    void read(Dovra::SFB_Handle& handle);
    // The header segment held an SCN record.
    bool hasScn() const { return mHasScn; }

    SCN scn;
    // The referenced texts and arrays, resolved when read.
    std::string desc;
    std::string history;
    std::string dtctParmName;
    std::vector<std::string> prmStrings;
    std::optional<std::string> filterName[5], filterId[5], laserName[5], laserId[5], appName;
    std::vector<uint16_t> grayResponse;

    // Derived values.
    uint16_t maxRawValue() const;
    // Claims the quantity table when qty_range, scanner_maxqty and max_OD are all 0.
    double maxQuantity();
    int quantityUnits() const;
    int scannerUnits() const { return scn.qinf.scanner_units; }
    uint16_t dataCeiling() const;
    bool hasGrayResponse() const;
    bool hasStepTablet() const;
    bool is16Bit() const { return scn.bytes_per_pix != 1; }
    // Also stored into the params' size mode.
    int sizeMode();

    void setScannerUnits(int fileCode);
    void markModified();
    bool isModified() const { return mModified; }
    const std::string& name() const { return mName; }

    // The pixel plane, mapped from the file or read into memory; `handle` is
    // the open file, needed while the plane is not held. Null when there is no
    // plane (an empty image). Raises the reader's exceptions on read or map
    // failures; a pixel segment shorter than the plane is "unexpected end".
    const uint8_t* claimPixels(Dovra::SFB_Handle* handle);
    void releasePixels();
    int pixelClaims() const { return mPixelClaims; }
    bool pixelsMapped() const { return mPixelsMapped; }

    // Null when there is no curve.
    const uint16_t* claimGrayResponse();
    void releaseGrayResponse();
    int grayResponseClaims() const { return mGrayClaims; }

    // Null when no table can be made (scanner_maxpix 0).
    const uint16_t* claimQuantityTable();
    void releaseQuantityTable();
    int quantityTableClaims() const { return mQtyClaims; }
    std::size_t quantityTableLength() const { return mQtyTable.size(); }
    double quantityTableScale() const { return mQtyScale; }

private:
    void setDefaults();
    void applyFixUps();
    void resolveReferences(const Dovra::SegmentRead& read);
    void buildQuantityTable();
    void fillFormulaTable();
    void fillCalibrationTable();
    void fillLinearTable();
    void fillLogTable();
    void fillStepTabletTable();

    std::string mName;
    bool mHasScn = false;
    bool mModified = false;

    std::vector<uint8_t> mReadPlane;
    std::unique_ptr<Dovra::FileView> mView;
    const uint8_t* mPlane = nullptr;
    bool mPixelsMapped = false;
    int mPixelClaims = 0;

    int mGrayClaims = 0;

    std::vector<uint16_t> mQtyTable;
    double mQtyScale = 0.0;
    bool mQtyBuilt = false;
    int mQtyClaims = 0;
};
