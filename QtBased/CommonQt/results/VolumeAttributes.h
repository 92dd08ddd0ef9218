// The measurements the volume table can show for a volume, with the value and
// the text of each. The volume manager supplies what a volume alone does not
// know: the background method, the global background and the image size.
#pragma once

#include "results/AttributeColumn.h"

#include <QCoreApplication>
#include <QVariant>

class VolumeManager;

namespace OstrelNative {
class Volume;
}

class VolumeAttributes : public AttributeList
{
    Q_DECLARE_TR_FUNCTIONS(VolumeAttributes)

public:
    enum EVolumeAttribute {
        VolumeNumber = 0,
        VolumeLabel,
        VolumeType,
        VolumeQuantity,
        AdjustedVolume,
        MeanBackground,
        AbsoluteQuantity,
        RelativeQuantity,
        PixelCount,
        MinValue,
        MaxValue,
        MeanValue,
        StdDev,
        Area
    };
    static constexpr int kColumnCount = 14;

    // Builds every column, applies the stored precisions and, with a
    // manager, its quantity unit.
    explicit VolumeAttributes(const VolumeManager* manager = nullptr);
    VolumeAttributes(const VolumeManager* manager, const QList<int>& precisions);
    ~VolumeAttributes() override;

    void setQuantityUnit(const VolumeManager* manager);

    static int defaultPrecision(int i);
    static QList<int> displayedColumns();
    static QList<int> notDisplayedColumns();
    static QList<int> precisions();

    // Without a manager the adjusted volume, the mean background and the area
    // cannot be known and read "N/A".
    QVariant attributeValue(const VolumeManager* manager, const OstrelNative::Volume& volume, int id) const;
    QString valueText(const VolumeManager* manager, const OstrelNative::Volume& volume, int id) const;
    // Square millimetres per pixel of the manager's image; negative when
    // there is no image with a size.
    static double pixelArea(const VolumeManager* manager);

private:
    void buildColumns();
};
