// The hood's lens calibration as its focus file keeps it: one XML file per
// hood and camera, "<camera serial>.xml" in the hood's Focus folder, with the
// lens limits, the eleven zoom steps (zoom, focus, size, and the blue
// conversion screen's focus and size once calibrated) and the extra focus on
// an accessory. Doubles are written with 16 decimals, so a file read back
// restores every entry exactly.
//
// A file that parses but whose tables are not eleven steps each, or whose
// lens limits span 100 steps or less (or lie past the last motor step),
// leaves the lens uncalibrated: a lens controller built from it would index
// missing entries or divide by an empty zoom range.
#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <vector>

constexpr int kFocusCalibrationSteps = 11;

struct FocusCalibration
{
    QDateTime focusCalibrationDate;
    uint16_t focusMin = 0;
    uint16_t focusMax = 0;
    uint16_t irisMin = 0;
    uint16_t irisMax = 0;
    uint16_t zoomMin = 0;
    uint16_t zoomMax = 0;
    std::vector<double> zoomTable;
    std::vector<double> focusTable;
    std::vector<double> blueFocusTable;
    std::vector<double> sizeTable;
    std::vector<double> blueSizeTable;
    int extraFocusType = 0;   // 0 none, 1 white screen, 2 blue screen, 3 white transilluminator
    double extraFocus = 0.0;
    double extraSize = 0.0;
    QDateTime extraFocusDate;
    bool lensCalibrated = true;
    bool blueFocusCalibrated = true;
    bool extraFocusCalibrated = true;
};

// Each of the three motor ranges spans more than 100 steps, within 0..2047.
bool lensLimitsAccepted(const FocusCalibration& calibration);

// The focus file of the hood and camera, its folder created when missing; the
// empty text when a serial number is refused or the folder cannot be made.
QString focusFilePath(const QString& hoodSerial, const QString& cameraSerial);

// The file's text. Steps follow the zoom table; a value a shorter table does
// not have is left out of its step.
QByteArray focusFileText(const FocusCalibration& calibration);

// Replaces the file whole; false, with the previous file kept, when it cannot
// be written.
bool writeFocusFile(const QString& path, const FocusCalibration& calibration, QString* cause = nullptr);

// Reads the file into a calibration whose tables are empty; true when the
// file was opened and parsed. Values missing from the file keep theirs.
bool readFocusFile(const QString& path, FocusCalibration& calibration);
