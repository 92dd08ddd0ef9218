#include "app/AboutWindow.h"

#include "settings/ProductName.h"

#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

QFont enlarged(const QFont& base, int points, bool bold)
{
    QFont font = base;
    if (bold)
        font.setWeight(QFont::Bold);
    // A font sized in pixels reports a point size of -1, so the increase then goes to the pixel
    // size: 9 pt plus 4 gives 13 pt, 12 px plus 4 gives 16 px.
    if (font.pointSize() > 0)
        font.setPointSize(font.pointSize() + points);
    else
        font.setPixelSize(font.pixelSize() + points);
    return font;
}

} // namespace

AboutWindow::AboutWindow(QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowSystemMenuHint | Qt::CustomizeWindowHint)
{
    mNameLabel = new QLabel(productName(), this);
    mNameLabel->setFont(enlarged(mNameLabel->font(), 4, true));

    mVersionLabel = new QLabel(tr("Version %1 build %2").arg(QLatin1String(kVersion)).arg(kBuildNumber), this);
    const QFont textFont = enlarged(mVersionLabel->font(), 2, false);
    mVersionLabel->setFont(textFont);

    mDateLabel = new QLabel(QStringLiteral("%1").arg(buildDate()), this);
    mDateLabel->setFont(textFont);

    // The year is the last four characters of the build date: "Aug  5 2010" gives "2010".
    mCopyrightLabel =
        new QLabel(tr("Copyright %1 %2 %3").arg(QChar(0x00A9)).arg(buildDate().right(4)).arg(makerName()), this);
    mCopyrightLabel->setFont(textFont);

    mPictureLabel = new QLabel(this);
    mPictureLabel->setPixmap(QPixmap(QStringLiteral(":/main/AboutLumisto.png")));

    setAutoFillBackground(true);
    QPalette palette = this->palette();
    // White whether or not the dialog has the focus.
    palette.setColor(QPalette::Active, QPalette::Window, Qt::white);
    palette.setColor(QPalette::Inactive, QPalette::Window, Qt::white);
    setPalette(palette);

    auto* text = new QVBoxLayout;
    text->setSpacing(0);
    // This expanding spacer and its twin below the labels share the spare height, which centres
    // the text beside the picture.
    text->addItem(new QSpacerItem(10, 10, QSizePolicy::Minimum, QSizePolicy::Expanding));
    text->addWidget(mNameLabel);
    text->addSpacing(2);
    text->addWidget(mVersionLabel);
    text->addWidget(mDateLabel);
    text->addWidget(mCopyrightLabel);
    text->addItem(new QSpacerItem(10, 10, QSizePolicy::Minimum, QSizePolicy::Expanding));

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(30, 30, 30, 30);
    grid->setSpacing(30);
    grid->addWidget(mPictureLabel, 0, 0);
    grid->addLayout(text, 0, 1);
    grid->setSizeConstraint(QLayout::SetFixedSize);

    setWindowTitle(tr("About Lumisto"));
}

QString AboutWindow::buildDate()
{
    // The date is that of compiling this source file, so a build that does not recompile it keeps
    // the earlier date.
    return QString::fromLatin1(__DATE__);
}
