/*
 * Inserts markup at the end of the frame the cursor is in, wherever it stood, and leaves the
 * cursor at the new end.
 */
#include "output/ReportElement_Html.h"

#include <QTextCursor>
#include <QTextFrame>

ReportElement_Html::ReportElement_Html(const QString& fragment) : mFragment(fragment) {}

ReportElement_Html::~ReportElement_Html() = default;

void ReportElement_Html::render(QTextCursor& cursor, ProgressDialog*)
{
    QTextFrame* frame = cursor.currentFrame();
    cursor.setPosition(frame->lastPosition());
    cursor.insertHtml(mFragment);
    cursor.setPosition(frame->lastPosition());
}
