// The first page of the Analysis Tool Box: the Auto-Analysis button and one
// large button per tool box, each with its caption below it.
#pragma once

#include <QWidget>

class QButtonGroup;
class QPushButton;
class QToolButton;

class ToolBoxSelectorWidget : public QWidget
{
    Q_OBJECT

public:
    enum { ToolCount = 6 };

    explicit ToolBoxSelectorWidget(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    // The untranslated caption of a tool id 0 to 5 (also the tool box's title).
    static const char* toolCaption(int id);
    // Icon edge and the space after a caption for a work area of that height:
    // smaller on screens below 900 pixels.
    static int iconSizeFor(int availableHeight);
    static int captionSpacingFor(int availableHeight);

    QToolButton* toolButton(int id) const;
    QPushButton* autoAnalysisButton() const { return mAutoAnalysisButton; }
    QButtonGroup* buttonGroup() const { return mGroup; }

signals:
    // The id of the tool box the user chose (the name is the one the dock and
    // the protocol run controls connect to).
    void toolSeleced(int id);
    void autoAnalysisClicked();

private:
    QButtonGroup* mGroup = nullptr;
    QPushButton* mAutoAnalysisButton = nullptr;
};
