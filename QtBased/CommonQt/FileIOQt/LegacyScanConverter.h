// Turns an older scan file into one channel image: size, name, date, image
// id, physical size, units, history, value scaler, acquisition attributes and
// the pixels (the file's last row becomes the image's first).
#pragma once

class LegacyScanFile;
class ScanImage;

// The imager models whose older scan files are imported, matched at the start
// of the scan record's model text, letter case counting, in this order.
extern const char* const kLegacyImagerModels[6];

class LegacyScanConverter
{
public:
    explicit LegacyScanConverter(LegacyScanFile* file) : mFile(file) {}

    // A new image owned by the caller. Raises OstrelNative::Exception for a
    // step tablet whose raw values do not increase, and lets the reader's own
    // exceptions pass; the image under construction is never returned.
    ScanImage* convert();

private:
    LegacyScanFile* mFile;
};
