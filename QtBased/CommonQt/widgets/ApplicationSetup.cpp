#include "widgets/ApplicationSetup.h"

#include "system/ProcessSetup.h"

#include <QCoreApplication>
#include <QGuiApplication>

void prepareApplication()
{
    OstrelNative::prepareProcess();
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
}

void settleApplication()
{
    OstrelNative::settleProcessLocale();
}
