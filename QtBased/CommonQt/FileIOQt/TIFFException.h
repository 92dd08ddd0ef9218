// The failure of the program's own TIFF reader and writer. It carries the
// message shown to the user and is thrown by value like every library failure.
#pragma once

#include "system/Exception.h"

class TIFFException : public OstrelNative::Exception
{
public:
    explicit TIFFException(const QString& message);
    ~TIFFException() override;
};

class QIODevice;

// The failure of a write to the device: "Write error", and on a line of its
// own why the bytes did not reach the file (a full disk, the file-size limit…).
TIFFException tiffWriteError(const QIODevice* device);
