// A developer's dialog for trying out the look of the whole program: the
// widget style, one of the shipped style sheets, and a style sheet typed in
// and applied to the running program. Nothing it does is stored.
#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class StyleSheetEditor;
}

class StyleSheetEditor : public QDialog
{
    Q_OBJECT

public:
    explicit StyleSheetEditor(QWidget* parent = nullptr);
    ~StyleSheetEditor() override;

    // Loads ":/commonQt/<name in lower case>.qss" into the editor and applies it.
    void loadStyleSheet(const QString& sheetName);
    // The name the style combo box lists for a style class: "QFusionStyle" gives "Fusion".
    static QString styleName(const QString& className);

private slots:
    void on_styleCombo_activated(const QString& styleName);
    void on_styleSheetCombo_activated(const QString& sheetName);
    void on_styleTextEdit_textChanged();
    void on_applyButton_clicked();

private:
    std::unique_ptr<Ui::StyleSheetEditor> ui;
};
