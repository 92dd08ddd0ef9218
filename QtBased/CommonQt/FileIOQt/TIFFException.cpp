#include "TIFFException.h"

#include <QString>

TIFFException::TIFFException(const QString& message) : OstrelNative::Exception(message) {}
TIFFException::~TIFFException() = default;
