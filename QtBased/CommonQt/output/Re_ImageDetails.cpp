/*
 * Fills two optional tables about the document, each under its own heading. The first walks the
 * attributes stored with the image at channel index 0; the second has six fixed rows, taken from
 * the document and from ImageInfoDialog's text helpers. A document without that image is allowed
 * for: the first heading then stands without a table, and the second table keeps its rows, with
 * empty cells where the image would be read.
 */
#include "output/Re_ImageDetails.h"

#include "views/ImageInfoDialog.h"
#include "document/ScanAttribute.h"
#include "document/ScanDataItem.h"
#include "document/ScanImage.h"
#include "output/ReportElement_Table.h"
#include "output/ReportElement_Text.h"
#include "output/ReportMaker.h"
#include "protocols/ProtocolSettings.h"

#include <QCoreApplication>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("Re_ImageDetails", text);
}

} // namespace

Re_ImageDetails::Re_ImageDetails(ReportMaker* report) : mReport(report)
{
    setSectionId(3);
}

Re_ImageDetails::~Re_ImageDetails() = default;

void Re_ImageDetails::render(QTextCursor& cursor, ProgressDialog* progress)
{
    const ReportSettings& settings = mReport->settings();
    ScanDataItem* document = mReport->document();
    const ScanImage* image = document->channelImage(0);

    if (settings.showAcquisitionInfo) {
        ReportElement_Text(tr("Acquisition Information\n"), 12, true, false).render(cursor, progress);
        QList<QStringList> rows;
        if (image) {
            const QString dateKey = scanAttributeInfo(AttributeImageDate).key;
            const QString exposureKey = scanAttributeInfo(AttributeExposureTime).key;
            for (const ScanAttribute& attribute : image->attributes()) {
                // The date is left to the image information table, which has a row for it; with
                // only the acquisition section switched on, this attribute is not shown.
                if (attribute.key == dateKey)
                    continue;
                QString value;
                // Three decimals and the mode text: 1.5 becomes 1.500, followed by a space and the
                // mode.
                if (attribute.key == exposureKey) {
                    value = QString::number(attribute.value.toDouble(), 'f', 3) + QLatin1Char(' ')
                            + document->protocolSettings()->exposureModeText();
                } else {
                    value = attribute.value.toString();
                }
                ScanAttributeInfo info;
                // The display name registered for a known key wins; an unknown key falls back to
                // the name stored with the attribute, and either one then goes through
                // translation.
                const QString name =
                    findScanAttributeInfo(attribute.key, info) ? info.displayName : attribute.displayName;
                rows.append({translatedScanAttributeName(name), value});
            }
        }
        if (!rows.isEmpty())
            ReportElement_Table(rows).render(cursor, progress);
    }

    if (settings.showImageInfo) {
        ReportElement_Text(tr("Image Information\n"), 12, true, false).render(cursor, progress);
        QList<QStringList> rows;
        rows.append({tr("Acquisition Date"), document->acquisitionDateText()});
        rows.append({tr("User Name"), document->user()});
        rows.append({tr("Image Area (mm)"), image ? ImageInfoDialog::imageAreaText(*image) : QString()});
        rows.append({tr("Image Pixels"), image ? ImageInfoDialog::imagePixelsText(*image) : QString()});
        rows.append({tr("Pixel Size (um)"), image ? ImageInfoDialog::pixelSizeText(*image) : QString()});
        rows.append({tr("Data Range (%1)").arg(image ? image->units() : QString()),
                     image ? ImageInfoDialog::dataRangeText(*image) : QString()});
        ReportElement_Table(rows).render(cursor, progress);
    }
}
