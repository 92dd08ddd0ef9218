// Base of the windows a snapshot can be taken of: each says which part of it
// the picture shows (below its own tool bar) and can switch into a plainer
// look while the picture is taken.
#pragma once

#include <QRect>
#include <QWidget>

class ToolbarWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ToolbarWidget(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~ToolbarWidget() override;

    // The rectangle to capture, in the window's coordinates; the whole window here.
    virtual QRect snapshotRect() const;
    // On while a snapshot is taken; nothing changes here.
    virtual void setSnapshotMode(bool on);
};
