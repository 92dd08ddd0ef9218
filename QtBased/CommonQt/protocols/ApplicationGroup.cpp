#include "protocols/ApplicationGroup.h"

#include "protocols/Application.h"

#include <QtGlobal>

#include <optional>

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

int indexNamed(const ApplicationGroup& group, const QString& name)
{
    for (int i = 0; i < group.count(); ++i) {
        if (group.at(i)->name().compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

void appendCopy(ApplicationGroup& group, const Application& application)
{
    group.append(application.clone());
}

namespace {

// A copy of the application in place of the one at index, or appended where
// index is -1.
void putCopyAt(ApplicationGroup& group, int index, const Application& application)
{
    if (index < 0)
        group.append(application.clone());
    else
        group.replace(index, application.clone());
}

// Deletes the application at index; false where index is -1.
bool removeAt(ApplicationGroup& group, int index)
{
    if (index >= 0)
        group.remove(index);
    return index >= 0;
}

} // namespace

void putCopyNamed(ApplicationGroup& group, const QString& name, const Application& application)
{
    putCopyAt(group, indexNamed(group, name), application);
}

bool nameFreeFor(const ApplicationGroup& group, const Application& application, const QString& replaced)
{
    const int bearer = indexNamed(group, application.name());
    return bearer < 0 || (!replaced.isEmpty() && bearer == indexNamed(group, replaced));
}

bool removeNamed(ApplicationGroup& group, const QString& name)
{
    return removeAt(group, indexNamed(group, name));
}

bool putApplication(const GroupChange& change, Application* application, const QString& replaced, bool* nameTaken)
{
    // The step holds all it needs: a change another program holds back
    // makes it later.
    const std::shared_ptr<const Application> owned(application);
    const auto taken = std::make_shared<bool>(false);
    const bool put = owned && change([owned, replaced, taken](ApplicationGroup& group) {
        *taken = !nameFreeFor(group, *owned, replaced);
        if (*taken)
            return false;
        if (replaced.isNull())
            appendCopy(group, *owned);
        else
            putCopyNamed(group, replaced, *owned);
        return true;
    });
    if (nameTaken)
        *nameTaken = *taken;
    return put;
}

namespace {

// A step on the application at an index of the group as it is shown when the
// step is first made, there by its index; every later making of it (a change
// held back, made on the file read again) finds that application by its
// name, or not at all (-1).
bool changeApplicationAt(const GroupChange& change, int index,
                         const std::function<bool(ApplicationGroup&, int at)>& step)
{
    const auto name = std::make_shared<std::optional<QString>>();
    return change([name, index, step](ApplicationGroup& group) {
        if (*name)
            return step(group, indexNamed(group, **name));
        if (index < 0 || index >= group.count())
            return false;
        *name = group.at(index)->name();
        return step(group, index);
    });
}

} // namespace

bool removeApplicationAt(const GroupChange& change, int index)
{
    return changeApplicationAt(change, index, [](ApplicationGroup& group, int at) { return removeAt(group, at); });
}

bool replaceApplicationAt(const GroupChange& change, int index, Application* application)
{
    // As a replacement by name: one deleted meanwhile comes back as the
    // user left it.
    const std::shared_ptr<const Application> owned(application);
    return owned && changeApplicationAt(change, index, [owned](ApplicationGroup& group, int at) {
        putCopyAt(group, at, *owned);
        return true;
    });
}
