/*
 * Keeps the columns in a list where position and attribute id are the same number, and turns
 * stored user settings into lists that fit it. Subclasses fill the list through addColumn and then
 * adjust titles and units by position. The free functions clean up the hidden columns and the
 * precisions, and write numbers in the user's locale.
 */
#include "results/AttributeColumn.h"

#include <QLocale>
#include <QVariant>

#include <algorithm>

AttributeList::~AttributeList() = default;

void AttributeList::addColumn(int valueType, const QString& shortTitle, const QString& longTitle,
                              const QString& unit, int precision)
{
    AttributeColumn column;
    // The size before the append is the new column's position, so ids run from 0 without gaps as
    // long as columns are only appended.
    column.id = mColumns.size();
    column.valueType = valueType;
    column.shortTitle = shortTitle;
    column.longTitle = longTitle;
    column.unit = unit;
    column.precision = precision;
    mColumns.append(column);
}

void AttributeList::setTitles(int i, const QString& shortTitle, const QString& longTitle)
{
    if (i < 0 || i >= mColumns.size())
        return;
    mColumns[i].shortTitle = shortTitle;
    mColumns[i].longTitle = longTitle;
}

void AttributeList::setUnit(int i, const QString& unit)
{
    if (i >= 0 && i < mColumns.size())
        mColumns[i].unit = unit;
}

QString AttributeList::shortTitle(int i) const
{
    return i >= 0 && i < mColumns.size() ? mColumns.at(i).shortTitle : QString();
}

QString AttributeList::longTitle(int i) const
{
    return i >= 0 && i < mColumns.size() ? mColumns.at(i).longTitle : QString();
}

QString AttributeList::unit(int i) const { return i >= 0 && i < mColumns.size() ? mColumns.at(i).unit : QString(); }

int AttributeList::valueType(int i) const { return i >= 0 && i < mColumns.size() ? mColumns.at(i).valueType : 0; }

int AttributeList::precision(int i) const { return i >= 0 && i < mColumns.size() ? mColumns.at(i).precision : -1; }

QString AttributeList::titleWithUnit(int i) const
{
    const QString u = unit(i);
    return u.isEmpty() ? shortTitle(i) : QStringLiteral("%1 (%2)").arg(shortTitle(i), u);
}

QStringList AttributeList::columnTitles() const
{
    QStringList titles;
    for (int i = 0; i < mColumns.size(); ++i)
        titles << titleWithUnit(i);
    return titles;
}

QStringList AttributeList::shortTitles() const
{
    QStringList titles;
    for (const AttributeColumn& column : mColumns)
        titles << column.shortTitle;
    return titles;
}

void AttributeList::applyPrecisions(const QList<int>& precisions)
{
    if (precisions.size() != mColumns.size())
        return;
    for (int i = 0; i < mColumns.size(); ++i)
        mColumns[i].precision = precisions.at(i);
}

// A precision of -1, as text and integer columns have, is written with 0 decimals, and 20 is cut
// to 16.
QString formatAttributeNumber(double value, int decimals)
{
    return QLocale().toString(value, 'f', std::clamp(decimals, 0, 16));
}

QString formatAttributeInteger(qlonglong value) { return QLocale().toString(value); }

// Entries that are not integers and repeats are dropped: "2", "x", 2, 7 gives 2, 7. Ids beyond the
// table are kept, but displayedColumnIds never meets them.
QList<int> hiddenColumnIds(const QVariantList& stored)
{
    QList<int> ids;
    for (const QVariant& entry : stored) {
        bool ok = false;
        const int id = entry.toInt(&ok);
        if (ok && !ids.contains(id))
            ids << id;
    }
    return ids;
}

QList<int> displayedColumnIds(int count, const QList<int>& hidden)
{
    QList<int> ids;
    for (int i = 0; i < count; ++i)
        if (!hidden.contains(i))
            ids << i;
    return ids;
}

// Stored 3, 2 with a count of 4 gives 3, 2 and the defaults of columns 2 and 3. Surplus stored
// entries are dropped, so the result has the exact size applyPrecisions asks for.
QList<int> completedPrecisions(const QList<int>& stored, int count, int (*defaultPrecision)(int))
{
    QList<int> precisions;
    for (int i = 0; i < count; ++i)
        precisions << (i < stored.size() ? stored.at(i) : defaultPrecision(i));
    return precisions;
}
