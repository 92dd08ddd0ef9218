// Chooses the harness's root folder: the folder of the test scan documents and
// of their database "laneDetectionTest.db", which must hold the ten tables of
// the harness. A folder without a valid database can still be chosen; the
// dialog says so.
#pragma once

#include <QDialog>
#include <QStringList>

#include <memory>

namespace Ui {
class LDTOptionsDlg;
}

class LDTOptionsDlg : public QDialog
{
    Q_OBJECT

public:
    explicit LDTOptionsDlg(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~LDTOptionsDlg() override;

    QString rootPath() const { return mRootPath; }
    // Whether the root path holds a database with every table the harness needs.
    bool hasValidDatabase() const;

public slots:
    void accept() override;

private slots:
    void on_browseRootToolButton_clicked();

private:
    std::unique_ptr<Ui::LDTOptionsDlg> ui;
    QString mRootPath;
};
