/*
 * Builds the page of first steps and turns each click into a call on the main window or its
 * FileIO. The constructor fills the two lists of recent names, and recentFilesChanged fills them
 * again while the page is open. Each link label carries its own path and kind, so a single slot
 * can serve both lists. Accepting the page also deletes it, so slots that run a longer command
 * watch the page through a QPointer before they touch it again.
 */
#include "app/StartupGuideDialog.h"

#include "app/MainWindow.h"
#include "FileIO.h"
#include "FileManager.h"
#include "protocols/ImagerManagerIF.h"
#include "settings/FKSettings.h"
#include "widgets/LinkedTextLabel.h"
#include "widgets/UnsavedSettings.h"

#include "ui_StartupGuideDialog.h"

#include <QApplication>
#include <QFileInfo>
#include <QPainter>
#include <QPointer>

namespace {

constexpr int kProtocolLink = 1;
constexpr int kImageLink = 2;
constexpr int kRecentLinks = 5;

const char* const kGroupBoxStyle = "QGroupBox {"
                                   "background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #E0E0E0, "
                                   "stop: 1 #FFFFFF);"
                                   "border: 2px solid gray;"
                                   "border-radius: 5px;"
                                   "margin-top: 1ex; /* leave space at the top for the title */"
                                   "}";

} // namespace

StartupGuideDialog::StartupGuideDialog(MainWindow* mainWindow, QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags | Qt::WindowTitleHint | Qt::WindowSystemMenuHint),
      ui(std::make_unique<Ui::StartupGuideDialog>()), mMainWindow(mainWindow)
{
    // setupUi also connects the on_<object>_<signal> slots by name, so renaming a button or its
    // slot breaks the link without a compile error.
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    // The page takes the size its layout asks for and cannot be resized by hand.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    for (QLabel* heading : {ui->protLabel, ui->recentProtLabel, ui->resultLabel, ui->recentResultLabel}) {
        QFont font = heading->font();
        // 75 is QFont::Bold on Qt's scale of 0 to 99.
        font.setWeight(75);
        heading->setFont(font);
    }
    const QList<QGroupBox*> boxes = {ui->protGroupBox, ui->recentProtGroupBox, ui->resultGroupBox,
                                     ui->recentResultGroupBox};
    for (QGroupBox* box : boxes) {
        // Equal limits pin the boxes at 250 pixels, so a long file name cannot widen the page.
        box->setMinimumWidth(250);
        box->setMaximumWidth(250);
    }
    // This fill lies under the gradient of paintEvent, whose upper colours are partly transparent.
    setBackgroundRole(QPalette::Light);
    setAutoFillBackground(true);
    for (QGroupBox* box : boxes)
        box->setStyleSheet(QLatin1String(kGroupBoxStyle));

    // setChecked emits no clicked signal, so showing the stored choice does not write it back.
    ui->showCheckBox->setChecked(FKSettings().showQuickGuidePage());

    ui->newProtButton->setIcon(QIcon(QStringLiteral(":/main/New.png")));
    ui->newProtButton->setToolTip(tr("Create a new Protocol"));
    ui->openProtButton->setIcon(QIcon(QStringLiteral(":/main/Open.png")));
    ui->openProtButton->setToolTip(tr("Open an existing Protocol"));
    ui->defaultButton->setIcon(QIcon(QStringLiteral(":/main/RunningMan.png")));
    ui->defaultButton->setToolTip(tr("Run the default Protocol"));
    ui->openImgButton->setIcon(QIcon(QStringLiteral(":/main/Open.png")));
    ui->openImgButton->setToolTip(tr("Open an existing Image file"));

    // Decided once, here: an open page does not follow a later change of the default imager.
    ui->defaultButton->setVisible(ImagerManagerIF::defaultImagerInEffect() == ImagerManagerIF::NimbraImagerType);

    showRecentFiles();
    // A recent file whose share answered late may leave the list.
    if (mMainWindow && mMainWindow->fileIO())
        connect(mMainWindow->fileIO(), &FileIO::recentFilesChanged, this, &StartupGuideDialog::showRecentFiles);
}

// Without a main window or its FileIO both lists are empty, which leaves the labels blank and
// disabled.
void StartupGuideDialog::showRecentFiles()
{
    FileIO* fileIO = mMainWindow ? mMainWindow->fileIO() : nullptr;
    const QStringList protocols = fileIO ? fileIO->recentProtocolList() : QStringList();
    fillRecentLabels({ui->prot1Label, ui->prot2Label, ui->prot3Label, ui->prot4Label, ui->prot5Label}, protocols,
                     QStringLiteral(":/main/Ptl16.png"), kProtocolLink);
    const QStringList images = fileIO ? fileIO->recentFileList() : QStringList();
    fillRecentLabels({ui->result1Label, ui->result2Label, ui->result3Label, ui->result4Label, ui->result5Label},
                     images, QStringLiteral(":/main/Scn16.png"), kImageLink);
}

StartupGuideDialog::~StartupGuideDialog() = default;

void StartupGuideDialog::fillRecentLabels(const QList<LinkedTextLabel*>& labels, const QStringList& files,
                                          const QString& icon, int tag)
{
    // With seven files the first five are shown; with two, labels 0 and 1 become links and the
    // others are cleared. files.at(i) below stays in range because shown never exceeds the list's
    // size.
    const int shown = std::min<int>(files.size(), kRecentLinks);
    for (int i = 0; i < labels.size(); ++i) {
        LinkedTextLabel* label = labels.at(i);
        label->tag = tag;
        // Clears what an earlier, longer list may have left in this label.
        if (i >= shown) {
            if (label->iconLabel())
                label->setIcon(QPixmap());
            label->setText(QString());
            label->setToolTip(QString());
            label->data = QString();
            label->setEnabled(false);
            continue;
        }
        const QString& path = files.at(i);
        label->setIcon(QPixmap(icon));
        // Only the last suffix is dropped: "gel.v2.scn" reads "gel.v2". The tool tip and data keep
        // the full path.
        label->setText(QStringLiteral("%1").arg(QFileInfo(path).completeBaseName()));
        label->setToolTip(path);
        label->data = path;
        label->setEnabled(true);
        // The labels are refilled on every change of the lists; without UniqueConnection one click
        // would then open the file several times. A label emptied later keeps its connection and
        // is only disabled.
        connect(label, &LinkedTextLabel::labelClicked, this, &StartupGuideDialog::onLabelClicked,
                Qt::UniqueConnection);
    }
}

void StartupGuideDialog::on_newProtButton_clicked()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Out of sight before the command asks anything, so that its boxes are
    // not hidden behind a modal page.
    hide();
    QCoreApplication::processEvents();
    // The command may let events through that delete this page; the pointer turns null then, and
    // accept() is skipped.
    QPointer<StartupGuideDialog> self(this);
    if (mMainWindow)
        mMainWindow->on_actionNewProtocol_triggered();
    // The page is already hidden, so it is accepted whatever came of the command.
    if (self)
        accept();
    // Pairs with the override at the top; the call is static, so it works even when the page is
    // gone.
    QApplication::restoreOverrideCursor();
}

void StartupGuideDialog::on_openProtButton_clicked()
{
    // When showOpenDialog returns false the page stays, so the user can pick another step.
    if (mMainWindow && mMainWindow->fileIO()->showOpenDialog(FileKindProtocol))
        accept();
}

void StartupGuideDialog::on_defaultButton_clicked()
{
    QPointer<StartupGuideDialog> self(this);
    if (mMainWindow)
        mMainWindow->runDefaultProtocol();
    // Accepts without asking whether the run succeeded, provided the page still exists.
    if (self)
        accept();
}

void StartupGuideDialog::on_openImgButton_clicked()
{
    if (mMainWindow && mMainWindow->fileIO()->showOpenDialog(FileKindScan))
        accept();
}

void StartupGuideDialog::on_showCheckBox_clicked(bool checked)
{
    FKSettings settings;
    settings.setShowQuickGuidePage(checked);
    commitUserChange(settings, this, tr("This choice"));
}

// Leaves the page open behind the tutorials.
void StartupGuideDialog::on_tutorialButton_clicked()
{
    if (mMainWindow)
        mMainWindow->on_actionTutorial_triggered();
}

void StartupGuideDialog::on_closeButton_clicked()
{
    accept();
}

void StartupGuideDialog::onLabelClicked(LinkedTextLabel* label)
{
    // Both kinds of link go the same way from here: openFile receives just the path.
    if (!label || (label->tag != kProtocolLink && label->tag != kImageLink) || !mMainWindow)
        return;
    if (mMainWindow->fileIO()->openFile(label->data.toString()))
        accept();
}

void StartupGuideDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // On a page 400 pixels high the half-transparent blue fades to white at y = 360 and stays
    // white below.
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, QColor(158, 190, 245, 128));
    gradient.setColorAt(0.9, Qt::white);
    gradient.setColorAt(1.0, Qt::white);
    // Without this, drawRect would also outline the page.
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawRect(rect());
}
