// Fuzz entry for calibration files: the focus calibration text file and the
// flat-field DAT file, from the same bytes.
//   fuzz_calibration_files -max_len=65536 tests/fuzz/corpus/calibration_files
#include "FuzzSupport.h"

#include "FlatFieldDatFile.h"
#include "calibration/FocusCalibrationFile.h"
#include "system/Exception.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = fuzzBytes(data, size);
    FocusCalibration calibration;
    if (readFocusFile(writeFuzzFile(QStringLiteral("focus.txt"), bytes), calibration))
        lensLimitsAccepted(calibration);
    const QString dat = writeFuzzFile(QStringLiteral("flat.DAT"), bytes);
    if (isFlatFieldDatFile(dat)) {
        QString serial;
        try {
            readFlatFieldDatData(dat, serial);
        } catch (const OstrelNative::Exception&) {
        }
    }
    return 0;
}
