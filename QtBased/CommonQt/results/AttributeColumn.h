// The column model shared by the lane-and-band and the volume tables: one
// column per measurement the program can show, with its titles, unit, value
// type and decimals. Which columns a table shows is a user setting; the list
// itself always holds every measurement of its kind, in id order.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

struct AttributeColumn
{
    int id = 0;
    // The QVariant type of the values: 2 integer, 10 text, 6 double.
    int valueType = 0;
    QString shortTitle;
    QString longTitle;
    QString unit;
    // Decimals of double values; -1 for integer and text columns.
    int precision = -1;
};

// The ordered columns and their titles. Plain values: build one where it is
// needed and drop it.
class AttributeList
{
public:
    virtual ~AttributeList();

    int columnCount() const { return mColumns.size(); }
    // Each takes the column position, which is also the attribute id; a
    // position outside the list gives an empty title or -1.
    QString shortTitle(int i) const;
    QString longTitle(int i) const;
    QString unit(int i) const;
    int valueType(int i) const;
    int precision(int i) const;
    // "title (unit)", or the short title alone when there is no unit.
    QString titleWithUnit(int i) const;
    QStringList columnTitles() const;
    QStringList shortTitles() const;
    // Entry i of the list becomes the precision of column i, when the list
    // has exactly one entry per column.
    void applyPrecisions(const QList<int>& precisions);

protected:
    void addColumn(int valueType, const QString& shortTitle, const QString& longTitle, const QString& unit,
                   int precision);
    void setTitles(int i, const QString& shortTitle, const QString& longTitle);
    void setUnit(int i, const QString& unit);

    QList<AttributeColumn> mColumns;
};

// Numbers as the user reads them: the default locale's fixed-point notation
// with the given decimals (kept within 0 to 16, as stored settings may hold
// anything).
QString formatAttributeNumber(double value, int decimals);
// Integers in the default locale's notation.
QString formatAttributeInteger(qlonglong value);

// The hidden-column list of a settings group as ids, whatever form the file gave it.
QList<int> hiddenColumnIds(const QVariantList& stored);
// The ids 0 to count - 1 that are not hidden, ascending.
QList<int> displayedColumnIds(int count, const QList<int>& hidden);
// The stored precisions completed to count entries with the defaults.
QList<int> completedPrecisions(const QList<int>& stored, int count, int (*defaultPrecision)(int));
