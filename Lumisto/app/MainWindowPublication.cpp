// File > Export > Publication: the active document's 2-D view through the
// publication export dialog, or, with the 3-D page shown, a picture of the
// 3-D view on white straight to the image file export.
#include "app/MainWindow.h"

#include "app/DocumentWindow.h"
#include "ImageExport.h"
#include "output/DocImageParamHelper.h"
#include "output/PublicationExportDialog.h"
#include "output/PublicationExporter.h"
#include "widgets/Dialogs.h"

#include <QStackedWidget>

void MainWindow::on_actionExport_Publication_triggered()
{
    DocumentWindow* window = activeDocumentWindow();
    if (!window)
        return;
    if (window->viewStack()->currentIndex() != 0) {
        exportImageFile(window->view3DPicture().toImage(), window->document(), this);
        return;
    }
    DocImageParamHelper params(window);
    PublicationExporter exporter(&params, window->document(), &exportImageFile);
    PublicationExportDialog dialog(&exporter, this);
    Dialogs::exec(dialog);
}
