// Lets a table swallow the refresh that its own edit causes, so the edited
// cells are not rebuilt under the user. Armed just before the edit is handed
// to the document; the next refresh is counted instead of acted on, and
// reaching the threshold makes the counter active again.
#pragma once

class IgnoreCounter
{
public:
    virtual ~IgnoreCounter() = default;

    void arm()
    {
        active = false;
        count = 0;
    }
    void disarm()
    {
        active = true;
        count = 0;
    }
    // True when the refresh must be swallowed (and counts it).
    bool swallow()
    {
        if (active)
            return false;
        if (++count >= threshold)
            active = true;
        return true;
    }

    bool active = true;
    int threshold = 1;
    int count = 0;
};
