// The Nimbra imager's calibration files in the data root's "NM" folder, all
// integers little-endian:
//   DARK.DAT     32-byte camera serial field, exposure ms (u32), then the dark
//                frame as the camera delivered it (w x h u16 pixels, no size stored)
//   SUBFLAT.DAT  the controller's 32-byte camera serial field, length L (u16),
//                then L bytes of sub-flat data as the controller stores them
// Each file belongs to the camera whose serial it starts with; a file of
// another camera, or one whose size does not match what it announces, is not
// used and gets rebuilt. Files are replaced whole, never patched in place.
#pragma once

#include "image/RawImage.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace OstrelNative {
class DarkCurrentReferenceImage;
}

namespace NimbraCalibrationFiles {

constexpr int kSerialFieldSize = 32;
constexpr int kDarkHeaderSize = 36;
constexpr int kSubFlatHeaderSize = 34;

// The folder of both files (data root / "NM"), and the files.
QString dataFolder();
QString darkFilePath();
QString subFlatFilePath();

// The text of a serial field: its bytes up to the first zero, never past the
// field.
std::string serialFieldText(const char* field);
// The field for a serial: the text cut to 31 bytes, zero-filled.
QByteArray serialField(const std::string& serial);

// The dark reference in the file when it belongs to this camera and holds
// exactly one frame of this size; null otherwise.
std::unique_ptr<OstrelNative::DarkCurrentReferenceImage>
readDark(const QString& path, const std::string& cameraSerial, OstrelNative::ImageSize size, uint16_t maxValue);
// Creates the folder when missing and replaces the file whole; throws
// OstrelNative::Exception with "Could not open DARK.DAT to save dark
// information." or "Could not write to DARK.DAT to save dark information.",
// leaving any previous file as it was.
void writeDark(const QString& path, const std::string& cameraSerial, const OstrelNative::DarkCurrentReferenceImage& dark);

// The sub-flat data in the file when it belongs to this camera and holds all
// the bytes it announces; false otherwise.
bool readSubFlat(const QString& path, const std::string& cameraSerial, std::vector<uint8_t>& data);
// As writeDark, with "SUBFLAT.DAT" and "sub flat" in the messages.
void writeSubFlat(const QString& path, const std::string& cameraSerial, const std::vector<uint8_t>& data);

} // namespace NimbraCalibrationFiles
