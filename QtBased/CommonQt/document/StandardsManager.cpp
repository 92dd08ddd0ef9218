/*
 * Supplies molecular-weight standards from two sources, ladders built in code and XML files in one
 * folder, as a single list with the built-ins in front. Lookups by name walk that list and take
 * the first match, so a built-in hides a user standard of the same name. Saving and removing turn
 * the name into a confined path, change the file and only then emit standardsChanged, so a slot
 * that queries again reads the new state. Loading throws on failure, and the listing catches that
 * for each file.
 */
#include "document/StandardsManager.h"

#include "settings/DataFolders.h"
#include "saving/FileReadLock.h"
#include "saving/GuardedSaveFile.h"
#include "saving/SaveTexts.h"
#include "settings/XmlHelpers.h"
#include "system/Exception.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QSignalBlocker>

using OstrelNative::Standard;
using OstrelNative::StandardValue;

namespace {

const char kFolderName[] = "Standards";

// Serves the free helpers below, in the same translation context that the class's own tr uses, so
// both draw on one set of texts.
QString tr(const char* text)
{
    return QCoreApplication::translate("StandardsManager", text);
}

std::wstring label(const char* text)
{
    return text[0] ? tr(text).toStdWString() : std::wstring();
}

// Each pair gives the value first and its label second, and values are added in the order listed.
// Labels are translated on each call, but the name is used as given, so lookups by name do not
// depend on the interface language.
Standard makeStandard(const wchar_t* name, int type, int units,
                      std::initializer_list<std::pair<float, const char*>> values)
{
    Standard s(name, type, units);
    for (const auto& v : values)
        s.addValue(StandardValue{label(v.second), v.first, false});
    return s;
}

// A ruler from `from` down to `to` in steps of `step`; the listed values carry
// the label "Reference Band".
Standard makeRuler(const wchar_t* name, int units, float from, float to, float step,
                   std::initializer_list<float> referenceBands)
{
    Standard s(name, Standard::NucleicAcidStandard, units);
    // Adding a half before truncating keeps a quotient that falls just short of a whole number
    // from losing a value. From 1000 to 20 in steps of 20: 980 / 20 = 49, plus one for the
    // starting value, gives 50.
    const int count = int((from - to) / step + 0.5f) + 1;
    for (int i = 0; i < count; ++i) {
        // Each value is worked out from its index instead of from the one before, so rounding
        // errors do not add up. This matters for the exact comparison below: a reference band is
        // labelled only if a step lands on it precisely, as 1000 - 20 * 40 = 200 does.
        const float value = from - step * float(i);
        bool reference = false;
        for (float r : referenceBands)
            reference = reference || r == value;
        s.addValue(StandardValue{reference ? label("Reference Band") : std::wstring(), value, false});
    }
    return s;
}

} // namespace

StandardsManager::StandardsManager()
    : QObject(nullptr)
{
}

StandardsManager::~StandardsManager() = default;

// Since standardFilePath and loadStandardFile call this, even checking for a file can create the
// folder. The path is returned whatever the outcome; saveStandard uses createStandardsDirectory
// because it needs the result.
QString StandardsManager::standardsDirectory()
{
    createCommonAppDataSubdir(QString::fromLatin1(kFolderName));
    return commonAppDataDir() + QLatin1Char('/') + QString::fromLatin1(kFolderName);
}

bool StandardsManager::createStandardsDirectory()
{
    return createDataFolder(commonAppDataDir() + QLatin1Char('/') + QString::fromLatin1(kFolderName));
}

QString StandardsManager::standardFileExtension()
{
    return QStringLiteral(".std");
}

// Existence checks, removal and saving all get their path here, so they accept the same names.
// Callers must test for the empty result before using it.
QString StandardsManager::standardFilePath(const QString& name)
{
    if (!isValidFileName(name))
        return QString();
    return confinedFilePath(standardsDirectory(), name + standardFileExtension());
}

bool StandardsManager::standardFileExists(const QString& name)
{
    const QString path = standardFilePath(name);
    return !path.isEmpty() && QFileInfo(path).isFile();
}

// Works on files alone: a built-in standard has none, so its name gives false unless a user file
// bears it too.
bool StandardsManager::removeStandardFile(const QString& name)
{
    const QString path = standardFilePath(name);
    if (path.isEmpty() || !QFileInfo(path).isFile() || !QFile::remove(path))
        return false;
    emit standardsChanged();
    return true;
}

void StandardsManager::saveStandard(Standard standard)
{
    const QString folder = commonAppDataDir() + QLatin1Char('/') + QString::fromLatin1(kFolderName);
    if (!createStandardsDirectory())
        throw OstrelNative::Exception(tr("Unable to create configuration directory.\n%1").arg(folder));
    const QString name = QString::fromStdWString(standard.name());
    const QString path = standardFilePath(name);
    if (path.isEmpty())
        throw OstrelNative::Exception(
            tr("The standard name \"%1\" cannot be used as a file name.\n"
               "A name may not be empty, \".\" or \"..\", nor hold control characters or any of \\ / : * ? \" < > |.")
                .arg(name));

    QDomDocument doc(QStringLiteral("XML"));
    QDomElement root = doc.createElement(QStringLiteral("lumisto_standard"));
    doc.appendChild(root);
    // The tag "standard" is the one loadStandardFile reads back, so the two must change together.
    xmlWriteStandard(doc, root, "standard", standard);

    // The new text goes to a temporary file that replaces the old one only
    // when it was written whole.
    GuardedSaveFile file(path);
    // The user standards are the lab's: every member may save them again,
    // whatever the umask of the one who made them.
    file.setPermissions(dataFilePermissions());
    if (!file.open(QIODevice::WriteOnly))
        throw OstrelNative::Exception(
            withCause(tr("Unable to create configuration file.\n%1").arg(path), saveFileFailure(file)));
    // No encoding declaration is added here, and XML without one is read as UTF-8, so the text has
    // to be written as UTF-8.
    const QByteArray text = doc.toString(1).toUtf8();
    // The commit runs only after a complete write. Either failure throws before the signal, so
    // listeners hear only of standards that were really saved.
    if (!writeToSaveFile(file, text) || !commitSaveFile(file))
        throw OstrelNative::Exception(
            tr("Unable to write configuration file.\n%1\n%2").arg(path, saveFileFailure(file)));
    emit standardsChanged();
}

Standard StandardsManager::loadStandardFile(const QString& fileName)
{
    const QString path = confinedFilePath(standardsDirectory(), fileName);
    if (path.isEmpty())
        throw OstrelNative::Exception(tr("Unable to open configuration file.\n%1").arg(fileName));
    // A member's save may be writing the standard in place: it is read under
    // its shared lock, one whole version, or not at all.
    const FileReadLock lock(path);
    // Tested before opening, so that a file in use gets its own message instead of the general one
    // about opening.
    if (lock.busy())
        throw OstrelNative::Exception(busyFileText(path, fileName));
    // Declared after the lock, so the file is closed before the lock is released, also when an
    // exception leaves the function.
    QFile file;
    if (!lock.open(file))
        throw OstrelNative::Exception(tr("Unable to open configuration file.\n%1").arg(fileName));
    QDomDocument doc(QStringLiteral("XML"));
    QString message;
    int line = 0;
    int column = 0;
    if (!doc.setContent(&file, &message, &line, &column))
        throw OstrelNative::Exception(tr("Unable to read configuration file.\n%1\n%2\nline: %3 column: %4")
                                          .arg(fileName, message, QString::number(line), QString::number(column)));
    file.close();
    Standard standard;
    xmlReadStandard(doc.documentElement(), "standard", &standard);
    return standard;
}

// The order here is the order in which allStandards lists the built-ins and in which lookups meet
// them.
std::vector<Standard> StandardsManager::builtInStandards()
{
    constexpr int protein = Standard::ProteinStandard;
    constexpr int kda = Standard::UnitsKDa;
    std::vector<Standard> list;
    list.push_back(makeStandard(L"Varnel Tessaro", protein, kda,
                                {{250.0f, ""}, {150.0f, ""}, {100.0f, ""}, {75.0f, ""}, {50.0f, ""},
                                 {37.0f, ""}, {25.0f, ""}, {20.0f, ""}, {15.0f, ""}, {10.0f, ""}}));
    list.push_back(makeStandard(L"Varnel Twinmark", protein, kda,
                                {{250.0f, ""}, {150.0f, ""}, {100.0f, ""}, {75.0f, ""}, {50.0f, ""}, {37.0f, ""},
                                 {25.0f, ""}, {20.0f, ""}, {15.0f, ""}, {10.0f, ""}, {5.0f, ""}, {2.0f, ""}}));
    Standard wide = makeStandard(L"Varnel Wide Altira", protein, kda,
                                 {{200.0f, "Myosin"},
                                  {116.25f, "b-Galactosidase"},
                                  {97.4f, "Phosphorylase b"},
                                  {66.2f, "BSA"},
                                  {45.0f, "Ovalbumin"},
                                  {31.0f, "Carbonic anhydrase"},
                                  {21.5f, "Trypsin inhibitor"},
                                  {14.4f, "Lysozyme"}});
    // Added by hand because makeStandard passes false as the last field for all its values, and
    // this one needs true.
    wide.addValue(StandardValue{label("Aprotinin"), 6.5f, true});
    list.push_back(wide);
    list.push_back(makeStandard(L"Varnel Small Altira", protein, kda,
                                {{97.4f, "Phosphorylase b"},
                                 {66.2f, "BSA"},
                                 {45.0f, "Ovalbumin"},
                                 {31.0f, "Carbonic anhydrase"},
                                 {21.5f, "Trypsin inhibitor"},
                                 {14.4f, "Lysozyme"}}));
    list.push_back(makeStandard(L"Varnel Large Altira", protein, kda,
                                {{200.0f, "Myosin"},
                                 {116.25f, "b-Galactosidase"},
                                 {97.4f, "Phosphorylase b"},
                                 {66.2f, "BSA"},
                                 {45.0f, "Ovalbumin"}}));
    constexpr int bp = Standard::UnitsBp;
    constexpr int kb = Standard::UnitsKb;
    list.push_back(makeRuler(L"Varnel 20 bp Kestrin Ruler", bp, 1000.0f, 20.0f, 20.0f, {200.0f}));
    list.push_back(makeRuler(L"Varnel 100 bp Kestrin Ruler", bp, 1000.0f, 100.0f, 100.0f, {}));
    list.push_back(makeRuler(L"Varnel 100 bp PCR Kestrin Ruler", bp, 3000.0f, 100.0f, 100.0f, {3000.0f, 100.0f}));
    list.push_back(makeRuler(L"Varnel 500 bp Kestrin Ruler", bp, 8000.0f, 500.0f, 500.0f, {5000.0f}));
    list.push_back(makeRuler(L"Varnel 1 kb Kestrin Ruler", kb, 15.0f, 1.0f, 1.0f, {5.0f}));
    // Values are in kb here, not bp. The steps run 35, 32.5 and so on to 2.5, which makes 14
    // values, and the tenth step lands exactly on the reference band: 35 - 2.5 * 10 = 10.
    list.push_back(makeRuler(L"Varnel 2.5 kb Kestrin Ruler", kb, 35.0f, 2.5f, 2.5f, {10.0f}));
    constexpr int nucleic = Standard::NucleicAcidStandard;
    // The gaps between these values are uneven, so they are listed one by one instead of going
    // through makeRuler.
    list.push_back(makeStandard(L"Varnel Pulvex Kestrin Ruler", nucleic, bp,
                                {{2000.0f, ""}, {1500.0f, ""}, {1000.0f, ""}, {700.0f, ""}, {500.0f, ""},
                                 {400.0f, ""}, {300.0f, ""}, {200.0f, ""}, {100.0f, ""}, {50.0f, ""}}));
    list.push_back(makeStandard(L"Varnel Tessaro Mass Ruler", nucleic, bp,
                                {{1000.0f, ""}, {700.0f, ""}, {500.0f, ""}, {200.0f, ""}, {100.0f, ""}}));
    return list;
}

bool StandardsManager::isBuiltInStandard(const QString& name)
{
    for (const Standard& s : builtInStandards()) {
        if (QString::fromStdWString(s.name()) == name)
            return true;
    }
    return false;
}

std::vector<Standard> StandardsManager::allStandards(int* builtInCount)
{
    std::vector<Standard> list = builtInStandards();
    // Set before the folder is looked at, so it is valid on the early return too. It is also the
    // index of the first user standard, if there is one.
    if (builtInCount)
        *builtInCount = int(list.size());
    // The path is put together here, without standardsDirectory, so that listing does not create
    // the folder; without a folder the built-ins are the whole answer.
    const QDir folder(commonAppDataDir() + QLatin1Char('/') + QString::fromLatin1(kFolderName));
    if (!folder.exists())
        return list;
    const QStringList files = folder.entryList(QStringList(QLatin1Char('*') + standardFileExtension()),
                                               QDir::Files, QDir::Name);
    for (const QString& file : files) {
        try {
            // A file busy with a save throws as well, so a standard can be absent from one call
            // and back in the next.
            list.push_back(loadStandardFile(file));
        } catch (const OstrelNative::Exception&) {
            // An unreadable file is left out; the others still count.
        }
    }
    return list;
}

// Compares the name held by the loaded standard, not the file name, whereas standardFileExists
// goes by the file name. Every call reads the whole folder, so a caller with many names to look up
// does better with one list from allStandards.
Standard StandardsManager::standard(const QString& name)
{
    for (const Standard& s : allStandards()) {
        if (QString::fromStdWString(s.name()) == name)
            return s;
    }
    return Standard();
}

// Tells a missing name from a found one, which the default standard returned by standard() does
// not state outright.
bool StandardsManager::standardExists(const QString& name)
{
    for (const Standard& s : allStandards()) {
        if (QString::fromStdWString(s.name()) == name)
            return true;
    }
    return false;
}

bool StandardsManager::isStandardDefined(const QString& name)
{
    // An entry without values does not end the search: a later one of the same name can still
    // match, although standard() would return the first.
    for (const Standard& s : allStandards()) {
        if (s.isDefined() && QString::fromStdWString(s.name()) == name)
            return true;
    }
    return false;
}

void fillRegressionMethodCombo(QComboBox* combo, int selectedIndex)
{
    if (!combo)
        return;
    // Signals stay blocked until the function returns, which covers clearing, filling and
    // selecting.
    const QSignalBlocker blocker(combo);
    combo->clear();
    // Row and method index are the same number, so callers can use the current row as the method.
    // The bound here and the range test below must change together; an index outside 0 to 3 leaves
    // the selection as filling left it.
    for (int i = 0; i < 4; ++i)
        combo->addItem(QString::fromStdWString(OstrelNative::mwRegressionName(i)));
    if (selectedIndex >= 0 && selectedIndex <= 3)
        combo->setCurrentIndex(selectedIndex);
}
