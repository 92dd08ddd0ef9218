/*
 * Converts between the lane text a user types and lane numbers. All reading goes through parse,
 * which splits the text into sorted numbers and two word flags; laneNumbers then turns the flags
 * into lanes, while normalizedText turns them back into words. displayText runs the other way: it
 * writes a rough text from the frame's marked lanes, stores it, and lets normalizedText tidy it.
 */
#include "document/StandardLanesString.h"

#include "model/LaneFrame.h"

#include <QObject>

#include <algorithm>

StandardLanesString::StandardLanesString(const QString& text) : mText(text) {}

StandardLanesString::~StandardLanesString() = default;

void StandardLanesString::parse(QList<int>& lanes, bool& first, bool& last, int highest) const
{
    if (highest == 0)
        highest = 99;
    lanes.clear();
    first = false;
    last = false;

    const QString separator = QObject::tr(",");
    const QString firstWord = QObject::tr("first");
    const QString lastWord = QObject::tr("last");
    QString copy = mText;
    // Spaces become separators and empty parts are skipped, so "1 6,, last" splits into the same
    // three tokens as "1,6,last".
    copy.replace(QLatin1String(" "), separator);
    const QStringList tokens = copy.split(separator, Qt::SkipEmptyParts, Qt::CaseSensitive);
    for (const QString& token : tokens) {
        if (token.compare(firstWord, Qt::CaseInsensitive) == 0) {
            first = true;
        } else if (token.compare(lastWord, Qt::CaseInsensitive) == 0) {
            last = true;
        } else {
            bool ok = false;
            const int n = token.toInt(&ok, 10);
            // Anything that is neither a known word nor a number in range is dropped silently;
            // callers get no sign of it.
            if (!ok || n < 1 || n > highest)
                continue;
            // Only a "last" already seen counts here: with highest 12, "last, 12" yields the flag
            // and no number.
            if (last && n == highest)
                continue;
            if (lanes.contains(n))
                continue;
            lanes.append(n);
        }
    }
    // The callers look at the first and last entries to find the lowest and highest lane, so the
    // list must be in order.
    std::sort(lanes.begin(), lanes.end());
}

QList<int> StandardLanesString::laneNumbers(int laneCount) const
{
    QList<int> lanes;
    bool first = false;
    bool last = false;
    parse(lanes, first, last, 99);
    // Lanes named by words go to the end, so the result need not be ascending: "first, 3, last"
    // for 10 lanes gives 3, 1, 10.
    if (first && !(!lanes.isEmpty() && lanes.first() == 1))
        lanes.append(1);
    if (last && !(!lanes.isEmpty() && lanes.last() == laneCount))
        lanes.append(laneCount);
    return lanes;
}

QString StandardLanesString::normalizedText(int highest) const
{
    QList<int> lanes;
    bool first = false;
    bool last = false;
    parse(lanes, first, last, highest);
    // The word stands for lane 1, so the number is dropped: "6 1 first" becomes "first, 6".
    if (first && !lanes.isEmpty() && lanes.first() == 1)
        lanes.removeFirst();

    const QString separator = QObject::tr(", ");
    QString result = first ? QObject::tr("first") : QString();
    for (int n : lanes) {
        if (!result.isEmpty())
            result += separator;
        result += QString::number(n);
    }
    if (last) {
        if (!result.isEmpty())
            result += separator;
        result += QObject::tr("last");
    }
    return result;
}

QString StandardLanesString::displayText(const OstrelNative::LaneFrame& frame)
{
    mText.clear();
    const auto& lanes = frame.lanes();
    const int count = static_cast<int>(lanes.size());
    for (int i = 1; i <= count; ++i) {
        if (!lanes[static_cast<std::size_t>(i - 1)]->isStandardLane())
            continue;
        // Lane 1 is tested first, so the lane of a one-lane frame is "first". With lanes 1, 6 and
        // 12 of 12 marked, the text is "first,6,last," and parse skips the empty part at its end.
        // Translations of these pieces must use the words and separator that parse looks for, or
        // it drops them.
        if (i == 1)
            mText += QObject::tr("first,");
        else if (i == count)
            mText += QObject::tr("last,");
        else
            mText += QObject::tr("%1,").arg(i);
    }
    return normalizedText(0);
}
