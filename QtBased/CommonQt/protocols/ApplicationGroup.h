// A named, ordered group of imaging applications (any of the three classes).
// The imagers build their built-in groups and the group of the user's own
// applications with it. The group owns its applications.
#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class Application;

class ApplicationGroup
{
public:
    explicit ApplicationGroup(const QString& name = QString());
    ApplicationGroup(const ApplicationGroup&) = delete;
    ApplicationGroup& operator=(const ApplicationGroup&) = delete;
    // Deletes the applications from the last to the first.
    ~ApplicationGroup();

    QString name() const { return mName; }
    void setName(const QString& name) { mName = name; }

    int count() const { return int(mApplications.size()); }
    // The index must be below count().
    Application* at(int index) const;
    // The group takes the application over.
    void append(Application* application);
    // Deletes the application at the index and takes the new one over.
    void replace(int index, Application* application);
    // Deletes the application at the index; the later ones move up one place.
    void remove(int index);

private:
    QString mName;
    std::vector<std::unique_ptr<Application>> mApplications;
};

// Steps on a group of the user's own applications that every imager type
// takes the same way; names match in any letter case.

// The index of the application with the name; -1 when none.
int indexNamed(const ApplicationGroup& group, const QString& name);
// Appends a copy of the application.
void appendCopy(ApplicationGroup& group, const Application& application);
// Puts a copy of the application in place of the one with the name, or
// appends it when the group has none of that name.
void putCopyNamed(ApplicationGroup& group, const QString& name, const Application& application);
// Deletes the application with the name; false when the group has none.
bool removeNamed(ApplicationGroup& group, const QString& name);
// Whether the application's name is free for it in the group: no application
// bears it but the one named replaced (none for a new application).
bool nameFreeFor(const ApplicationGroup& group, const Application& application,
                 const QString& replaced = QString());

// A change of a group of the user's own applications as it is stored now,
// made and written under the file's turn (each imager type keeps its own):
// it runs the step given on the group and writes the group where the step
// changed it, or holds it back to be written at the next chance (see
// HeldGroupChanges). False when it was neither. A step holds all it needs.
using GroupChange = std::function<bool(const std::function<bool(ApplicationGroup&)>& step)>;
// Puts the application (taken over) into the group through change: as a new
// one where replaced is null, else in place of the one named replaced. A name
// another application bears there is refused: nothing is written, and
// nameTaken says so.
bool putApplication(const GroupChange& change, Application* application, const QString& replaced, bool* nameTaken);
// Deletes through change the application at the index of the group as it is
// shown now; false when there is none. A change held back finds it later by
// its name: the file read again may hold it at another index.
bool removeApplicationAt(const GroupChange& change, int index);
// Puts the application (taken over) through change in place of the one at
// the index of the group as it is shown now, found later by name as above
// (appended where that name is gone, as putApplication does).
bool replaceApplicationAt(const GroupChange& change, int index, Application* application);
