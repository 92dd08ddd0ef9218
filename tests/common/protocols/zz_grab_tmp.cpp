/*
 * Shows an imaging step page and two dialogs and saves a picture of each as a PNG for viewing,
 * with no expectations of its own.
 */
#include "protocols/Application.h"
#include "protocols/ProtocolSettings.h"
#include "protocols/ui/FilterPositionDialog.h"
#include "protocols/ui/FilterPositionWidget.h"
#include "protocols/ui/ImagingKQStepWidget.h"
#include "protocols/ui/SamModeSetupDialog.h"
#include <QSignalSpy>
#include <QTest>
#include <QTimeLine>
#include <gtest/gtest.h>
TEST(ZZGrab, Save)
{
    ProtocolSettings p(3);
    p.setApplication(new OmbrionApplication(1, 1, 1));
    ImagingKQStepWidget page(&p, 2);
    page.resize(540, 500);
    page.show();
    QTest::qWait(500);
    page.grab().save("/tmp/wt57_page.png");
    p.setFirstImageTime(10); p.setLastImageTime(60); p.setSamImageCount(6);
    SamModeSetupDialog d(&p);
    d.show();
    d.grab().save("/tmp/wt57_sam.png");
    FilterPositionDialog f(2);
    f.show();
    // Gives the filter's timeline up to two seconds to finish, so the picture can show the filter
    // at rest.
    QSignalSpy s(f.filterWidget()->timeLine(), &QTimeLine::finished);
    s.wait(2000);
    f.grab().save("/tmp/wt57_filter.png");
}
