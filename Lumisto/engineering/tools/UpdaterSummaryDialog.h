// Shows the summary of a translation step (the output of the outside tools
// it ran) as read-only plain text.
#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class UpdaterSummaryDialog;
}

class UpdaterSummaryDialog : public QDialog
{
    Q_OBJECT

public:
    explicit UpdaterSummaryDialog(QWidget* parent = nullptr);
    ~UpdaterSummaryDialog() override;

    void setText(const QString& text);
    QString text() const;

public slots:
    void on_closeButton_clicked();

private:
    std::unique_ptr<Ui::UpdaterSummaryDialog> ui;
};
