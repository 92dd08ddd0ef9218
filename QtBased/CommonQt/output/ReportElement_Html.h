// A fragment of markup written into the report. Only fixed fragments of the
// program come here; texts from a document go through ReportElement_Text.
#pragma once

#include "output/ReportElementIF.h"

#include <QString>

class ReportElement_Html : public ReportElementIF
{
public:
    explicit ReportElement_Html(const QString& fragment);
    ~ReportElement_Html() override;

    void render(QTextCursor& cursor, ProgressDialog* progress) override;

private:
    QString mFragment;
};
