// The panel that shows and edits one tag set: imager, stain and quality chosen
// from the test database's lists, and the assigned custom tags. In image mode
// it describes one image; in test mode it is a test's selection, where each of
// the three boxes also offers "any". New imager, stain and custom tags are
// stored in the database at once.
#pragma once

#include "harness/TagSet.h"

#include <QWidget>

#include <memory>

class ImageDatabase;
class QComboBox;

namespace Ui {
class TagEditorWidget;
}

class TagEditorWidget : public QWidget
{
    Q_OBJECT

public:
    enum EMode { ImageTags = 0, TestSelection = 1 };

    explicit TagEditorWidget(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~TagEditorWidget() override;

    // Call once before use; the database is not owned.
    void init(int mode, ImageDatabase* database);
    TagSet tagSet() const;

signals:
    void tagsChanged();

public slots:
    void updateTagSelections(const TagSet& tags);

private slots:
    void on_imagersComboBox_currentIndexChanged(int index);
    void on_stainComboBox_currentIndexChanged(int index);
    void on_qualityComboBox_currentIndexChanged(int index);
    void on_addImagerToolButton_clicked();
    void on_addStainToolButton_clicked();
    void on_editTagsPushButton_clicked();

private:
    void reloadTags();
    void showCustomTags();
    static void selectId(QComboBox* box, int id);

    std::unique_ptr<Ui::TagEditorWidget> ui;
    ImageDatabase* mDatabase = nullptr;
    int mMode = ImageTags;
    QList<CustomTag> mCustomTags;
};
