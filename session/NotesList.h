// What the Bookmarks pane lists, as data: every bookmark with its comment,
// then the comments and names whose class or member the app no longer has
// (after a new release), marked stale rather than dropped. Places read with
// the names the project gives. Made from a class hierarchy, so that a thread
// with a hierarchy of its own can list the notes of a project just loaded
// (and check its names) while the window shows the app.
#pragma once

#include "session/Project.h"

#include <optional>
#include <string>
#include <vector>

namespace corvane {

class AppSession;
class ClassHierarchy;

struct NoteEntry {
    std::optional<Anchor> at;  // nothing for a stale name
    std::string place;         // "com.x.Payment.charge() @0012"
    std::string comment;       // the comment; for a stale name, empty
    std::string givenName;     // for a stale name, the name it was given
    bool stale = false;
};

// The bookmarks in anchor order, then the stale comments, then the stale names.
std::vector<NoteEntry> ListNotes(const ClassHierarchy& classes, const Project& project);

// A project just loaded, looked at once: why its names cannot stand together
// (asked only when checkNames), and its notes' list.
struct LoadedNotesReview {
    std::optional<std::string> clash;
    std::vector<NoteEntry> notes;
};
// Reads nothing of app but its DEX files, with a class hierarchy of its own:
// safe on another thread while app is otherwise in use, as long as it lives.
LoadedNotesReview ReviewLoadedNotes(const AppSession& app, const Project& project, bool checkNames);

} // namespace corvane
