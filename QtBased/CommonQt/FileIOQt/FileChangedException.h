// A save that found, just before it would have put its file in place, that
// the file at the name holds other bytes than those the program last read or
// wrote there (someone saved it meanwhile). Nothing was replaced; the caller
// may ask the user and save again.
#pragma once

#include "system/Exception.h"

#include <QString>

class FileChangedException : public OstrelNative::Exception
{
public:
    explicit FileChangedException(const QString& message) : Exception(message) {}
};
