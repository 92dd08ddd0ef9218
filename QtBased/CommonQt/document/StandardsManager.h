// Keeper of the molecular-weight standards: the built-in ladders, made in code,
// and the user's standards, one XML file "<name>.std" each in the folder
// "Standards" of the machine-wide data root. Nothing is cached: every query
// rebuilds the built-ins and reads the folder again, so standards added or
// removed by other means are seen at once. A standard's name becomes a file
// name only when it is a valid file name that stays inside the folder.
#pragma once

#include "model/Standard.h"

#include <QObject>
#include <QString>

#include <vector>

class QComboBox;

class StandardsManager : public QObject
{
    Q_OBJECT

public:
    StandardsManager();
    ~StandardsManager() override;

    // Makes sure the folder exists, then returns it.
    static QString standardsDirectory();
    static bool createStandardsDirectory();
    static QString standardFileExtension();
    static bool standardFileExists(const QString& name);
    // Deletes the standard's file; on success announces the change.
    bool removeStandardFile(const QString& name);
    // Writes the standard's file, replacing any file of that name, and
    // announces the change. Throws OstrelNative::Exception when the name is no
    // valid file name or the file cannot be written; a failed write leaves the
    // previous file whole.
    void saveStandard(OstrelNative::Standard standard);
    // Reads one file, given by its name with extension inside the folder.
    // Throws OstrelNative::Exception when it cannot be opened or parsed.
    static OstrelNative::Standard loadStandardFile(const QString& fileName);

    static std::vector<OstrelNative::Standard> builtInStandards();
    static bool isBuiltInStandard(const QString& name);
    // Built-ins first, then the user files that read, in file-name order.
    static std::vector<OstrelNative::Standard> allStandards(int* builtInCount = nullptr);
    // The first standard of that name, else a default standard.
    static OstrelNative::Standard standard(const QString& name);
    static bool standardExists(const QString& name);
    // A standard of that name with at least one value.
    static bool isStandardDefined(const QString& name);

signals:
    void standardsChanged();

private:
    // The file of a standard name inside the folder, or the empty text when the
    // name cannot be a file name there.
    static QString standardFilePath(const QString& name);
};

// Fills the combo box with the molecular-weight regression methods and selects
// the index when it names one; emits no change signal.
void fillRegressionMethodCombo(QComboBox* combo, int selectedIndex);
