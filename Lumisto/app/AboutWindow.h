// Help > About: a picture, the product name, version and build, the build date
// and the copyright notice on white. Closed by Escape or the window's close.
#pragma once

#include <QDialog>

class QLabel;

class AboutWindow : public QDialog
{
    Q_OBJECT

public:
    static constexpr const char* kVersion = "3.0";
    static constexpr int kBuildNumber = 11;

    explicit AboutWindow(QWidget* parent = nullptr);

    // The compiler's date text, such as "Aug  5 2010".
    static QString buildDate();

    QLabel* nameLabel() const { return mNameLabel; }
    QLabel* versionLabel() const { return mVersionLabel; }
    QLabel* dateLabel() const { return mDateLabel; }
    QLabel* copyrightLabel() const { return mCopyrightLabel; }
    QLabel* pictureLabel() const { return mPictureLabel; }

private:
    QLabel* mNameLabel = nullptr;
    QLabel* mVersionLabel = nullptr;
    QLabel* mDateLabel = nullptr;
    QLabel* mCopyrightLabel = nullptr;
    QLabel* mPictureLabel = nullptr;
};
