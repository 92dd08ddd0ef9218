#include "widgets/FieldWidth.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>
#include <cmath>

namespace {
// The line edit keeps this many pixels between its contents and the text on
// each side, and one more for the cursor behind the last character.
constexpr int kTextMargin = 2;
constexpr int kCursorWidth = 1;
constexpr char kKeeperName[] = "fieldWidthKeeper";

// Refits its field when the field's font or style changes.
class FieldWidthKeeper : public QObject
{
public:
    FieldWidthKeeper(QLineEdit* field, const QStringList& values) : QObject(field), mField(field), mValues(values)
    {
        setObjectName(QString::fromLatin1(kKeeperName));
        field->installEventFilter(this);
    }
    void setValues(const QStringList& values)
    {
        mValues = values;
        refit();
    }
    void refit()
    {
        int width = 0;
        for (const QString& value : mValues)
            width = std::max(width, fieldWidthFor(mField, value));
        mField->setFixedWidth(width);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == mField && (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange))
            refit();
        return false;
    }

private:
    QLineEdit* mField;
    QStringList mValues;
};
} // namespace

int fieldWidthFor(const QLineEdit* field, const QString& text)
{
    QStyleOptionFrame option;
    option.initFrom(field);
    option.rect = QRect(0, 0, 200, field->sizeHint().height());
    option.lineWidth =
        field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field) : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    option.features = QStyleOptionFrame::None;
    // What the style keeps for the frame around the contents.
    const int frame = option.rect.width()
        - field->style()->subElementRect(QStyle::SE_LineEditContents, &option, field).width();
    const QMargins margins = field->textMargins();
    const int advance = static_cast<int>(std::ceil(QFontMetricsF(field->font()).horizontalAdvance(text)));
    return advance + kCursorWidth + 2 * kTextMargin + margins.left() + margins.right() + frame;
}

void fitFieldWidth(QLineEdit* field, const QStringList& widestValues)
{
    auto* keeper = dynamic_cast<FieldWidthKeeper*>(
        field->findChild<QObject*>(QString::fromLatin1(kKeeperName), Qt::FindDirectChildrenOnly));
    if (keeper)
        keeper->setValues(widestValues);
    else
        (new FieldWidthKeeper(field, widestValues))->refit();
}
