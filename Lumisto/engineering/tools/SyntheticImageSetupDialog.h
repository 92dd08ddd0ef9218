// Asks for the size and bit depth of a new synthetic image.
#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class SyntheticImageSetupDialog;
}

class SyntheticImageSetupDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SyntheticImageSetupDialog(QWidget* parent = nullptr);
    ~SyntheticImageSetupDialog() override;

    // The texts as base-10 integers; 0 for text that is not one.
    int imageWidth() const;
    int imageHeight() const;
    int bitDepth() const;

private:
    std::unique_ptr<Ui::SyntheticImageSetupDialog> ui;
};
