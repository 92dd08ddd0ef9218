// The standard lanes of a gel as the user names them: lane numbers separated
// by commas or spaces, and the words "first" and "last", for example
// "1, 6, last". Turns such a text into lane numbers for a lane count, writes it
// back in a normalised form, and builds the text of the lanes a lane frame
// marks as standard lanes. The words and separators are translated, so a
// translated interface reads and writes its own words.
#pragma once

#include <QList>
#include <QString>

namespace OstrelNative {
class LaneFrame;
}

class StandardLanesString
{
public:
    explicit StandardLanesString(const QString& text);
    virtual ~StandardLanesString();

    QString text() const { return mText; }

    // The numbers between 1 and highest (0 means 99) in ascending order, and
    // whether the words "first" and "last" were seen. A number equal to
    // highest after "last" is left to the word.
    void parse(QList<int>& lanes, bool& first, bool& last, int highest) const;
    // The lanes named for a frame of laneCount lanes: the parsed numbers, then
    // 1 for "first" and laneCount for "last" unless already there. Numbers
    // above the lane count stay, for the caller to report.
    QList<int> laneNumbers(int laneCount) const;
    // "first", the numbers and "last", separated by ", ".
    QString normalizedText(int highest) const;
    // Replaces the text with the frame's standard lanes and returns it
    // normalised.
    QString displayText(const OstrelNative::LaneFrame& frame);

private:
    QString mText;
};
