// The Preferences: the naming of protocol results and the overlay colours.
// OK stores both pages (a change that cannot be stored is told, and holds
// until the program ends); every other way out (Cancel, Escape, the title bar's
// close button) puts the stored colours back in the open documents.
#pragma once

#include <QDialog>

class ApplicationWindow;
class PreferencesDialogColors;
class PreferencesDialogProtocol;
class QTabWidget;

class PreferencesDialog : public QDialog
{
    Q_OBJECT

public:
    PreferencesDialog(ApplicationWindow* applicationWindow, QWidget* parent = nullptr,
                      Qt::WindowFlags flags = Qt::WindowFlags());
    ~PreferencesDialog() override;

    PreferencesDialogProtocol* protocolPage() const { return mProtocolPage; }
    PreferencesDialogColors* colorsPage() const { return mColorsPage; }
    QTabWidget* tabs() const { return mTabs; }

public slots:
    void onOk();
    void onCancel();
    void reject() override;

private:
    ApplicationWindow* mApplicationWindow;
    PreferencesDialogProtocol* mProtocolPage;
    PreferencesDialogColors* mColorsPage;
    QTabWidget* mTabs;
};
