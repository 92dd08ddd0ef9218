// A progress indicator for tests: records every call and can report a cancel
// from a given isCancelled call on.
#pragma once

#include "ProgressIndicator.h"

#include <string>
#include <vector>

class RecordingProgress : public OstrelNative::ProgressIndicator
{
public:
    // cancelFrom: the 1-based isCancelled call from which a cancel is reported;
    // 0 never cancels.
    explicit RecordingProgress(int cancelFrom = 0) : mCancelFrom(cancelFrom) {}

    void setText(std::wstring text) override { texts.push_back(text); }
    void start() override { ++starts; }
    void setProgress(double fraction) override { fractions.push_back(fraction); }
    void finish() override { ++finishes; }
    bool isCancelled() const override
    {
        ++cancelQuestions;
        return mCancelFrom > 0 && cancelQuestions >= mCancelFrom;
    }

    std::vector<std::wstring> texts;
    std::vector<double> fractions;
    int starts = 0;
    int finishes = 0;
    mutable int cancelQuestions = 0;

private:
    int mCancelFrom;
};
