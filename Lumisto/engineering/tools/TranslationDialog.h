// Makes an upper-case pseudo-translation of the program's user interface from
// its source tree, one button per step: translation profiles beside four
// project files, Qt's lupdate on each, every translation replaced by its
// upper-cased source text, and Qt's lrelease compiling the results into the
// program's translation file at the root of the tree. The upper-cased copy of
// Qt's own translation source goes beside it in Qt's translations folder.
#pragma once

#include <QDialog>
#include <QStringList>

#include <memory>

namespace Ui {
class TranslationDialog;
}

// The language the pseudo-translation stands in for.
extern const QString languageSuffix;
// What the source field shows while no source root is known.
extern const QString sourceRootPlaceholder;

class TranslationDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TranslationDialog(QWidget* parent = nullptr);
    ~TranslationDialog() override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    const QStringList& projectFiles() const { return mProjectFiles; }

    static QString transProPath(const QString& projectFile);
    static QString languageTsPath(const QString& projectFile);
    static QString transTsPath(const QString& tsFile);
    // Qt's translation source for the language; empty without a QTDIR folder.
    static QString qtTranslationSource();
    static QString compiledTranslationPath(const QString& sourceFolder);
    // A file path as one literal value of a profile line: bare when it holds
    // only letters, digits and "._-/+", else in double quotes with every
    // character that lupdate would expand or stop at escaped, so a name such
    // as "$$system(...).cpp" stays a name. Empty for a path that lupdate
    // cannot be given literally: a control character (a line break among
    // them) or "$(", which it takes for an environment variable.
    static QString profileValue(const QString& path);

    bool validateSourceRoot(const QString& text);
    void generateProfiles(const QString& sourceFolder);
    void runUpdater(const QString& sourceFolder);
    void convertToUpper(const QString& sourceFolder);
    void runRelease(const QString& sourceFolder);
    // Writes the upper-cased copy of a .ts file beside it and adds to the two
    // counters; false, after an "Error" box, when it cannot.
    bool upperCaseTsFile(const QString& path, int& count, int& wordCount);

public slots:
    void on_browseButton_clicked();
    void on_generateButton_clicked();
    void on_upperButton_clicked();
    void on_closeButton_clicked();
    void on_runUpdaterButton_clicked();
    void on_runReleaseButton_clicked();

private:
    QString initialSourceRoot() const;
    QString projectPath(const QString& sourceFolder, const QString& entry) const;
    // Runs a tool found by name on the program search path, with an argument
    // list (never through a shell); its merged output up to the first zero
    // byte, or false when it did not start or did not finish within 30 seconds.
    bool runTool(const QString& name, const QStringList& arguments, const QString& workingFolder,
                 QString& output) const;

    std::unique_ptr<Ui::TranslationDialog> ui;
    QStringList mProjectFiles;
    QString mLanguageSuffix;
};
