/*
 * Keeps the section tag that an element's owner may set and read.
 */
#include "output/ReportElementIF.h"

ReportElementIF::ReportElementIF() = default;
ReportElementIF::~ReportElementIF() = default;

int ReportElementIF::sectionId() const
{
    return mSectionId;
}

void ReportElementIF::setSectionId(int id)
{
    mSectionId = id;
}
