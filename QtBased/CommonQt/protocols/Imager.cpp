#include "protocols/Imager.h"

#include "protocols/ImagerSettingsAccessor.h"

#include <QMutexLocker>

// defaultProtocol and setDefaultProtocol read and write a protocol file, which
// belongs to the file layer; the instrument layer defines them
// (imagers/ImagerDefaultProtocol.cpp).

Imager::Imager(int imagerType) : QObject(nullptr), mImagerType(imagerType) {}

Imager::~Imager() = default;

bool Imager::isSimulated() const
{
    return mSimulated;
}

QString Imager::lastError() const
{
    QMutexLocker lock(&mLastErrorMutex);
    return mLastError;
}

void Imager::setLastError(const QString& text)
{
    QMutexLocker lock(&mLastErrorMutex);
    mLastError = text;
}

void Imager::setSettingsAccessor(ImagerSettingsAccessor* accessor)
{
    mSettingsAccessor.reset(accessor);
}

bool Imager::acquire(bool, ImagerRunState&, int, int)
{
    setLastError(tr("This imager cannot acquire an image."));
    return true;
}

bool Imager::runActivation(int, ImagerRunState&)
{
    setLastError(tr("This imager cannot activate a gel."));
    return true;
}

bool Imager::isDoorOpen()
{
    return false;
}

void Imager::resetDevice() {}
