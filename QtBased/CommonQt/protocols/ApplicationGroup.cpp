#include "protocols/ApplicationGroup.h"

#include "protocols/Application.h"

#include <QtGlobal>

ApplicationGroup::ApplicationGroup(const QString& name) : mName(name) {}

ApplicationGroup::~ApplicationGroup()
{
    while (!mApplications.empty())
        mApplications.pop_back();
}

Application* ApplicationGroup::at(int index) const
{
    Q_ASSERT(index >= 0 && index < count());
    return mApplications[std::size_t(index)].get();
}

void ApplicationGroup::append(Application* application)
{
    mApplications.emplace_back(application);
}

void ApplicationGroup::replace(int index, Application* application)
{
    Q_ASSERT(index >= 0 && index < count());
    mApplications[std::size_t(index)].reset(application);
}

void ApplicationGroup::remove(int index)
{
    Q_ASSERT(index >= 0 && index < count());
    mApplications.erase(mApplications.begin() + index);
}
