// The XML form of an image's value scaler, one element per scaler kind, kept
// in the image header of a scan document. Lists are stored without their
// trailing run of equal entries (one entry of it stays) and their full length
// in "table_size", so long constant tails cost nothing.
#pragma once

#include "image/RawImageScaler.h"

#include <QDomDocument>
#include <QDomElement>

class RawImageScalerIO
{
public:
    virtual ~RawImageScalerIO();
    // Creates the scaler's element and appends it to the parent.
    virtual void write(QDomDocument& document, QDomElement parent) const = 0;
    // Sets the scaler from its element. Throws OstrelNative::Exception for a
    // table longer than a scaler can use (more than 65,536 entries).
    virtual void read(const QDomElement& element) = 0;
};

class RawImageDovraScalerIO : public RawImageScalerIO
{
public:
    explicit RawImageDovraScalerIO(OstrelNative::RawImageDovraScaler* scaler) : mScaler(scaler) {}
    void write(QDomDocument& document, QDomElement parent) const override;
    void read(const QDomElement& element) override;

private:
    OstrelNative::RawImageDovraScaler* mScaler;
};

class RawImageMolDynScalerIO : public RawImageScalerIO
{
public:
    explicit RawImageMolDynScalerIO(OstrelNative::RawImageMolDynScaler* scaler) : mScaler(scaler) {}
    void write(QDomDocument& document, QDomElement parent) const override;
    void read(const QDomElement& element) override;

private:
    OstrelNative::RawImageMolDynScaler* mScaler;
};

class RawImageGrayResponseScalerIO : public RawImageScalerIO
{
public:
    explicit RawImageGrayResponseScalerIO(OstrelNative::RawImageGrayResponseScaler* scaler) : mScaler(scaler) {}
    void write(QDomDocument& document, QDomElement parent) const override;
    void read(const QDomElement& element) override;

private:
    OstrelNative::RawImageGrayResponseScaler* mScaler;
};

class RawImageCalibrationTableScalerIO : public RawImageScalerIO
{
public:
    explicit RawImageCalibrationTableScalerIO(OstrelNative::RawImageCalibrationTableScaler* scaler)
        : mScaler(scaler)
    {
    }
    void write(QDomDocument& document, QDomElement parent) const override;
    void read(const QDomElement& element) override;

private:
    OstrelNative::RawImageCalibrationTableScaler* mScaler;
};

// A new IO object for the scaler's kind, or null for another kind or none.
// The scaler must outlive it.
RawImageScalerIO* makeScalerIO(OstrelNative::RawImageScaler* scaler);
