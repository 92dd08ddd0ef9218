// Hood calibration wizard tests: simulated hoods of either type, the scripted
// real hood of the imager tests, and small readers of the wizard's widgets.
#pragma once

#include "wizards/InstrumentSetupWizard.h"

#include "imagers/TolvarImager.h"

#include "../imagers/TolvarFixtures.h"

#include "ScriptedDialogs.h"
#include "TemporaryHome.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>

#include <memory>

struct SimulatedHoodImager {
    // No accessory selected (the simulated hood offers its white transilluminator by default).
    explicit SimulatedHoodImager(bool isKQ = true)
        : imager(nullptr, isKQ)
    {
        imager.setUseWhiteTrans(false);
    }

    TemporaryHome home;
    ScriptedDialogs dialogs;
    TolvarImager imager;
};

inline QString labelText(const QWidget* parent, const char* name)
{
    const auto* label = parent->findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<missing %1>").arg(QLatin1String(name));
}

// The title and result of each filled summary row, in order.
inline QStringList summaryRows(const QWizard& wizard)
{
    const QWizardPage* summary = wizard.page(wizard.pageIds().last());
    QStringList rows;
    for (int i = 1; i <= 7; ++i) {
        const QString title = labelText(summary, QStringLiteral("title%1Label").arg(i).toLatin1().constData());
        if (!title.isEmpty())
            rows << title + QStringLiteral(": ") +
                        labelText(summary, QStringLiteral("desc%1Label").arg(i).toLatin1().constData());
    }
    return rows;
}

// Walks forward until the wizard stands on its last page (bounded).
inline void walkToEnd(QWizard& wizard)
{
    for (int step = 0; step < 20 && wizard.currentId() != wizard.pageIds().last(); ++step)
        wizard.next();
}

inline void keepScreenshot(QWidget& widget, const QString& name)
{
    const QImage shot = widget.grab().toImage();
    EXPECT_FALSE(shot.isNull()) << name.toStdString();
    if (qEnvironmentVariableIsSet("LUMISTO_SCREENSHOT_DIR"))
        shot.save(QDir(qEnvironmentVariable("LUMISTO_SCREENSHOT_DIR")).filePath(name + QStringLiteral(".png")));
}
