/*
 * Applies each choice to the whole running program through QApplication. Picking a shipped sheet
 * loads it into the editor and applies it at once, while typed text waits for the Apply button,
 * whose enabled state marks edits not yet applied.
 */
#include "app/StyleSheetEditor.h"

#include "ui_StyleSheetEditor.h"

#include <QApplication>
#include <QDebug>
#include <QFile>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleFactory>

StyleSheetEditor::StyleSheetEditor(QWidget* parent)
    : QDialog(parent, Qt::WindowTitleHint | Qt::WindowSystemMenuHint), ui(std::make_unique<Ui::StyleSheetEditor>())
{
    ui->setupUi(this);
    const QString current = styleName(QString::fromLatin1(QApplication::style()->metaObject()->className()));
    ui->styleCombo->addItems(QStyleFactory::keys());
    // A name missing from the list gives index -1, which leaves the box without a selection.
    ui->styleCombo->setCurrentIndex(ui->styleCombo->findText(current, Qt::MatchExactly | Qt::MatchCaseSensitive));
    ui->styleSheetCombo->setCurrentIndex(ui->styleSheetCombo->findText(QStringLiteral("Default")));
    // Setting the index emits no activated signal, so the sheet is loaded explicitly; opening the
    // dialog therefore replaces the program's current sheet.
    loadStyleSheet(QStringLiteral("Default"));
    setAttribute(Qt::WA_DeleteOnClose);
}

StyleSheetEditor::~StyleSheetEditor() = default;

QString StyleSheetEditor::styleName(const QString& className)
{
    if (className == QLatin1String("QMacStyle"))
        return QStringLiteral("Macintosh (Aqua)");
    static const QRegularExpression pattern(QStringLiteral("\\AQ(.*)Style\\z"));
    const QRegularExpressionMatch match = pattern.match(className);
    // A class outside the pattern, such as "MyStyle", comes back unchanged.
    return match.hasMatch() ? match.captured(1) : className;
}

void StyleSheetEditor::loadStyleSheet(const QString& sheetName)
{
    qDebug().noquote().nospace() << "Sytle sheet " << QStringLiteral("\"%1\"").arg(qApp->styleSheet());
    QFile file(QStringLiteral(":/commonQt/%1.qss").arg(sheetName.toLower()));
    // Stays empty when the resource cannot be opened, and applying it then removes the program's
    // sheet.
    QString text;
    if (file.open(QIODevice::ReadOnly))
        text = QString::fromLatin1(file.readAll());
    ui->styleTextEdit->setPlainText(text);
    qApp->setStyleSheet(text);
    // Must follow setPlainText, whose textChanged signal enables the button.
    ui->applyButton->setEnabled(false);
}

void StyleSheetEditor::on_styleCombo_activated(const QString& name)
{
    // An unknown name creates no style, and the current one stays.
    if (QStyle* style = QStyleFactory::create(name))
        QApplication::setStyle(style);
    ui->applyButton->setEnabled(false);
}

void StyleSheetEditor::on_styleSheetCombo_activated(const QString& sheetName)
{
    loadStyleSheet(sheetName);
}

void StyleSheetEditor::on_styleTextEdit_textChanged()
{
    ui->applyButton->setEnabled(true);
}

void StyleSheetEditor::on_applyButton_clicked()
{
    qApp->setStyleSheet(ui->styleTextEdit->toPlainText());
    ui->applyButton->setEnabled(false);
}
