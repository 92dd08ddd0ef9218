/*
 * Moves the report's choices between a ReportSettings object and the user's stored settings, and
 * works out which table columns remain visible. One table pairs a stored key with the field it
 * belongs to, and loading, saving and writing defaults all walk it through the same helper, so a
 * new setting needs its field and one row here. The stored lists name the hidden columns; the
 * visible ones are computed on request.
 */
#include "settings/ReportSettings.h"

#include "settings/Settings.h"
#include "settings/TableColumns.h"

namespace {

const QString kReportGroup = QStringLiteral("Report");

// The keys in stored order, each with a pointer to its field. Walking one table
// keeps load, save and the defaults in step.
enum class Kind { Flag, Text, Columns };

// Just the member pointer that matches kind is set. The others are null, and reading through a
// null member pointer is undefined, so every switch must pick by kind first.
struct Field
{
    const char* key;
    Kind kind;
    bool ReportSettings::*flag;
    QString ReportSettings::*text;
    QVariantList ReportSettings::*columns;
};

const Field kFields[] = {
    {"Show Gel Image", Kind::Flag, &ReportSettings::showGelImage, nullptr, nullptr},
    {"Show Lanes Bands", Kind::Flag, &ReportSettings::showLanesBands, nullptr, nullptr},
    {"Show Annotations", Kind::Flag, &ReportSettings::showAnnotations, nullptr, nullptr},
    {"Show Volumes", Kind::Flag, &ReportSettings::showVolumes, nullptr, nullptr},
    {"Show Acquisition Info", Kind::Flag, &ReportSettings::showAcquisitionInfo, nullptr, nullptr},
    {"Show Image Info", Kind::Flag, &ReportSettings::showImageInfo, nullptr, nullptr},
    {"Show Notes", Kind::Flag, &ReportSettings::showNotes, nullptr, nullptr},
    {"Show Analysis Settings", Kind::Flag, &ReportSettings::showAnalysisSettings, nullptr, nullptr},
    {"Show Analysis Table", Kind::Flag, &ReportSettings::showAnalysisTable, nullptr, nullptr},
    {"Show Volume Table", Kind::Flag, &ReportSettings::showVolumeTable, nullptr, nullptr},
    {"Show All Lane Tables", Kind::Flag, &ReportSettings::showAllLaneTables, nullptr, nullptr},
    {"Show One Lane Per Page", Kind::Flag, &ReportSettings::showOneLanePerPage, nullptr, nullptr},
    {"Show Lane Tables", Kind::Text, nullptr, &ReportSettings::laneTables, nullptr},
    {"Show Lane Profile", Kind::Flag, &ReportSettings::showLaneProfile, nullptr, nullptr},
    {"Show Lane Analysis Settings", Kind::Flag, &ReportSettings::showLaneAnalysisSettings, nullptr, nullptr},
    {"Not Shown Band Cols", Kind::Columns, nullptr, nullptr, &ReportSettings::notShownBandColumns},
    {"Not Shown Vol Cols", Kind::Columns, nullptr, nullptr, &ReportSettings::notShownVolumeColumns},
};

QVariant fieldValue(const ReportSettings& settings, const Field& field)
{
    switch (field.kind) {
    case Kind::Flag: return settings.*field.flag;
    case Kind::Text: return settings.*field.text;
    case Kind::Columns: return settings.*field.columns;
    }
    return QVariant();
}

// Entries are compared as decimal text, so the number 2 and the text "2" hide the same column,
// while "02" hides none. With 9 columns and {2, "5"} hidden, the result is 0, 1, 3, 4, 6, 7, 8.
// Duplicates and numbers outside the range have no effect.
QVariantList shownColumns(int columnCount, const QVariantList& notShown)
{
    QVariantList shown;
    for (int column = 0; column < columnCount; ++column) {
        const QString text = QString::number(column);
        bool hidden = false;
        for (const QVariant& entry : notShown) {
            if (entry.toString() == text) {
                hidden = true;
                break;
            }
        }
        if (!hidden)
            shown.append(column);
    }
    return shown;
}

} // namespace

ReportSettings::ReportSettings() = default;
ReportSettings::~ReportSettings() = default;

void ReportSettings::load(const Settings& settings)
{
    // A value neither store holds is the default, written or not.
    const ReportSettings defaults;
    for (const Field& field : kFields) {
        QVariant value = settings.userValue(kReportGroup, QLatin1String(field.key));
        // This must come before the conversion: an invalid value converts to false, which would
        // switch off flags that default to true. An emptied column list is also read back as no
        // value, which works because its default is empty too.
        if (!value.isValid())
            value = fieldValue(defaults, field);
        switch (field.kind) {
        case Kind::Flag: this->*field.flag = value.toBool(); break;
        case Kind::Text: this->*field.text = value.toString(); break;
        case Kind::Columns: this->*field.columns = toColumnList(value); break;
        }
    }
}

void ReportSettings::save(Settings& settings, const ReportSettings* shown) const
{
    for (const Field& field : kFields) {
        const QVariant value = fieldValue(*this, field);
        // If the dialog showed notes on and the user turned them off, just "Show Notes" is
        // written, and values changed elsewhere meanwhile stay.
        if (!shown || fieldValue(*shown, field) != value)
            settings.setUserValue(kReportGroup, QLatin1String(field.key), value);
    }
}

void ReportSettings::writeDefaults(Settings& settings) const
{
    const ReportSettings defaults;
    for (const Field& field : kFields) {
        // No check is needed here, as setUserDefault() itself passes over keys that already hold a
        // value.
        settings.setUserDefault(kReportGroup, QLatin1String(field.key), fieldValue(defaults, field));
    }
}

QVariantList ReportSettings::shownBandColumns() const
{
    return shownColumns(kLaneBandColumnCount, notShownBandColumns);
}

QVariantList ReportSettings::shownVolumeColumns() const
{
    return shownColumns(kVolumeColumnCount, notShownVolumeColumns);
}
