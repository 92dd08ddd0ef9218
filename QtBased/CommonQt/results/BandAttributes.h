// The measurements the lane-and-band table can show for a band, with the
// value and the text of each. Titles follow the document: the molecular-weight
// column takes the standard's kind and units, the quantity and volume columns
// the document's units. Cheap to build: make one where it is needed.
#pragma once

#include "results/AttributeColumn.h"

#include <QCoreApplication>
#include <QVariant>

class LaneAndBandManager;
class ScanDataItem;

namespace OstrelNative {
class Band;
class Lane;
}

class BandAttributes : public AttributeList
{
    Q_DECLARE_TR_FUNCTIONS(BandAttributes)

public:
    enum EBandAttribute {
        BandNumber = 0,
        BandLabel,
        MolecularWeight,
        RelativeFront,
        BandVolume,
        AbsoluteQuantity,
        RelativeQuantity,
        BandPercent,
        LanePercent
    };
    static constexpr int kColumnCount = 9;

    // Builds every column, adapts the titles to the manager (null: no
    // document) and applies the stored precisions.
    explicit BandAttributes(const LaneAndBandManager* manager = nullptr);
    // The same with precisions the caller has read already (one settings read
    // serves a whole table rebuild).
    BandAttributes(const LaneAndBandManager* manager, const QList<int>& precisions);
    ~BandAttributes() override;

    void setupForManager(const LaneAndBandManager* manager);

    static int defaultPrecision(int i);
    // Read from the settings each time.
    static QList<int> displayedColumns();
    static QList<int> notDisplayedColumns();
    static QList<int> precisions();

    // Double, integer or text by the column; "N/A" for a missing molecular
    // weight or quantity; invalid for an unknown id.
    QVariant attributeValue(const OstrelNative::Band& band, int id) const;
    QString valueText(const OstrelNative::Band& band, int id) const;

    // The text drawn beside a band in the image: the same as the table's cell.
    // Its form is the one lane items take for their attribute labels.
    static QString labelText(const ScanDataItem* document, const OstrelNative::Lane& lane,
                             const OstrelNative::Band& band, int id);

private:
    void buildColumns();
};
