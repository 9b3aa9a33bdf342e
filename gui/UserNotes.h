// What the user records about the open app (the names they give, their
// comments and bookmarks) as the window keeps it. Every change is a command
// that can be undone and redone; it is told to the app's names at once and
// saved to the project file after every change, written whole. A project
// beside the app is read when the app opens; one that cannot be read, or that
// belongs to another file, is reported and left as it is.
#pragma once

#include "session/AppSession.h"
#include "session/NotesList.h"
#include "session/Project.h"
#include "session/ProjectFile.h"
#include "session/Renaming.h"

#include <QtCore/QObject>
#include <QtGui/QUndoStack>

#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace corvane {

class UserNotes : public QObject {
    Q_OBJECT

public:
    explicit UserNotes(QObject* parent = nullptr);
    ~UserNotes() override;

    // What the window asks the user when a project beside an app does not
    // simply fit it: true to go on as the question proposes.
    using Question = std::function<bool(const QString& question)>;
    void setAsk(Question ask) { askUser = std::move(ask); }
    // Asked before the names the app shows change, and waited for: the
    // listings being written with the names as they are come first.
    void setBeforeNamesChange(std::function<void()> wait) { beforeNamesChange = std::move(wait); }

    // A newly opened app, which outlives the notes' use of it: its project
    // (beside it, at appPath + ".corvane") is read when there is one, and its
    // names told to the app before anything shows it, so that its listings
    // are written with them once.
    void SetApp(AppSession& app);
    // No app any more: the one told last is going.
    void LetGoOfApp();
    // The project beside the app at appPath starts being read meanwhile, for
    // the SetApp of that app that follows: a large one reads while the app opens.
    void ReadAhead(const std::string& appPath);
    const Project& project() const { return current; }
    const std::string& projectPath() const { return path; }
    QUndoStack& history() { return undoStack; }

    // Each change is undoable; a refused one says why and changes nothing.
    bool Change(const Expected<Project>& changed, const QString& what);
    void SetComment(const Anchor& at, const QString& text);
    void ToggleBookmark(const Anchor& at);
    // The project saved at another path from now on.
    bool SaveAs(const std::string& newPath);

    // The project just loaded is looked at on a thread of its own while the
    // window shows the app: its notes listed (listed is called with them on
    // this thread) and, for a project written for this very app, whose names
    // are told to it as they are read, its names checked against one another
    // and given up (the file left as it is) when they clash, as only a file
    // changed by hand can make them. The thread reads the project in place:
    // a change waits for it and takes what it found first.
    using NotesListed = std::function<void(std::vector<NoteEntry> notes)>;
    void ReviewLoaded(NotesListed listed);
    // Waits for that thread, whose findings are taken by the next change or
    // as soon as the event loop runs: before the app it reads goes.
    void FinishReview();

    // The file's own names shown in place of the given ones, or the given again.
    void ShowOriginalNames(bool original);
    NamesShown namesShown() const { return shown; }

signals:
    // The names shown changed from those of before to those of after.
    void NamesChanged(const corvane::Project& before, const corvane::Project& after);
    // Comments or bookmarks changed.
    void NotesChanged();
    // A message for the log.
    void Said(const QString& message);

private:
    friend class ProjectChange;
    // Puts project in place of the current one, tells the names and saves.
    void Replace(const Project& project);
    void Load();
    // The project, and the app's SHA-256 when it was made while the app opened.
    Expected<ProjectFile> Read();
    void Save();
    ProjectFile File() const;
    // Waits for the review and takes its findings; false when they gave up the project's names.
    bool SettleReview();

    AppSession* app = nullptr;
    bool namesUnchecked = false;  // loaded from the app's own project, not yet checked together
    Project current;
    std::string path;
    NamesShown shown = NamesShown::Given;
    QUndoStack undoStack;
    Question askUser;
    std::function<void()> beforeNamesChange;
    std::string readingPath;
    std::future<Expected<ProjectFile>> reading;
    std::thread reviewer;
    std::optional<LoadedNotesReview> reviewFound;  // written by the thread, read once it has ended
    NotesListed notesListed;
};

} // namespace corvane
