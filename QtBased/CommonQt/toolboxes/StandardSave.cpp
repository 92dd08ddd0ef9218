/*
 * Runs the save and turns its exceptions into a warning box and a false result, so a caller only
 * has to stop on false.
 */
#include "toolboxes/StandardSave.h"

#include "document/StandardsManager.h"
#include "widgets/Dialogs.h"

#include "system/Exception.h"
#include "model/Standard.h"

#include <QCoreApplication>

#include <exception>

bool saveStandardOrWarn(QWidget* parent, StandardsManager& manager, const OstrelNative::Standard& standard)
{
    const QString name = QString::fromStdWString(standard.name());
    // A free function has no tr() of its own; the texts are looked up in the dialog's context and
    // stay English when no translation is found there.
    const auto tr = [](const char* text) { return QCoreApplication::translate("ManageStandardsDialog", text); };
    try {
        manager.saveStandard(standard);
        return true;
    } catch (const OstrelNative::Exception& e) {
        Dialogs::warning(parent, tr("Error"), tr("Unable to save standard '%1'.\n%2").arg(name, e.message()),
                         QMessageBox::Ok);
    } catch (const std::exception&) {
        Dialogs::warning(parent, tr("Error"), tr("Unable to save standard '%1'.").arg(name), QMessageBox::Ok);
    }
    return false;
}
