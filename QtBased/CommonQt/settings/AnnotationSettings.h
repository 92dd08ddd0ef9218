// The look the annotation tools start with: text colour, text background,
// font and point size, arrow colour and arrow size. Stored in the user group
// "Annotations"; copies share their values until one of them changes one.
#pragma once

#include <QColor>
#include <QFont>
#include <QSharedDataPointer>
#include <QString>
#include <QVariant>
#include <QVector>

class Settings;

struct AnnotationSettingItem
{
    int id = 0;
    QString label;
    QVariant defaultValue;
    QVariant value;
};

class AnnotationSettings
{
public:
    enum Row { TextColor = 0, TextBackgroundColor = 1, Font = 2, PointSize = 3, ArrowColor = 4, ArrowSize = 5 };
    static constexpr int kRowCount = 6;

    AnnotationSettings();
    AnnotationSettings(const AnnotationSettings& other);
    AnnotationSettings& operator=(const AnnotationSettings& other);
    virtual ~AnnotationSettings();

    QString label(int row) const;
    // The row's colour; the built-in one when the value is no intact colour.
    QColor color(int row) const;
    QFont font(int row) const;
    int intValue(int row) const;
    QVariant value(int row) const;
    void setValue(int row, const QVariant& value);

    // A colour row whose stored value is no intact colour (a damaged or
    // hand-edited file) gets its built-in colour.
    void load(const Settings& settings);
    void save(Settings& settings) const;
    // Writes the built-in value of every key the stores do not hold yet.
    void writeDefaults(Settings& settings) const;

private:
    class Data;
    QSharedDataPointer<Data> mData;
};
