// What the user records while reading, as the window offers it: Rename... (N)
// from a listing row, a tree item or a structure table's row; Comment... (;)
// and Bookmark (Ctrl+D) on a listing row; Undo and Redo of each; the
// Bookmarks pane; Show original names; and the project's file menu (Save
// project as..., Import mapping..., Export mapping...). What the user is
// asked goes through replaceable questions, so that models and tests drive
// every path without a dialog.
#pragma once

#include "gui/BookmarksModel.h"
#include "gui/ClassBrowser.h"
#include "gui/ClassTreeModel.h"
#include "gui/ListingPane.h"
#include "gui/UserNotes.h"
#include "session/Renamables.h"

#include <QtCore/QObject>

#include <functional>
#include <optional>

class QAction;
class QDockWidget;
class QTableView;
class QTreeView;
class QWidget;

namespace corvane {

class NoteActions : public QObject {
    Q_OBJECT

public:
    struct Actions {
        QAction* rename;
        QAction* comment;
        QAction* bookmark;
        QAction* undo;
        QAction* redo;
        QAction* originalNames;
        QAction* bookmarks;
        QAction* saveProjectAs;
        QAction* importMapping;
        QAction* exportMapping;
    };
    struct Views {
        QTreeView* tree;
        QDockWidget* bookmarksDock;
        QTableView* bookmarksView;
        QWidget* dialogParent;
    };
    NoteActions(const Actions& actions, const Views& views, ClassBrowser& browser, ClassTreeModel& classes,
                ListingPane& listing, QObject* parent = nullptr);

    // The questions asked: a new name (nothing when cancelled), a comment's
    // text, one of several things to rename, a file to read or write.
    using NameQuestion = std::function<std::optional<QString>(const QString& question, const QString& current)>;
    using CommentQuestion = std::function<std::optional<QString>(const QString& question, const QString& current)>;
    using Choice = std::function<std::optional<int>(const QStringList& choices)>;
    enum class FileUse { Read, Write };
    using FileQuestion = std::function<QString(const QString& title, FileUse use)>;
    void setQuestions(NameQuestion name, CommentQuestion comment, Choice choice, FileQuestion file);

    // Another app opens, which outlives the notes' use of it: its project is
    // read and its names told, before its listings are written.
    void SetApp(AppSession& app);
    void LetGoOfApp();
    // The app's bookmarks and the notes on its listing on screen, once the views show it.
    void RefreshNotes();
    // The same for an app just opened: its notes on the listing at once, its
    // bookmarks (with what is stale) as soon as the window shows it.
    void ShowNotesOfOpenedApp();
    UserNotes& notes() { return userNotes; }
    const BookmarksModel& bookmarks() const { return bookmarkList; }

    // Rename... on the tree item when the tree has the focus, else on the listing row.
    void RenameFocused();
    void RenameAtRow(int row);
    void RenameTarget(size_t dex, Target target);
    void Rename(const Renamable& what);
    void CommentOnRow(int row);
    void ToggleBookmarkOnRow(int row);
    void GoToBookmark(int row);
    bool ImportMapping(const QString& path);
    bool ExportMapping(const QString& path);
    bool SaveProjectAs(const QString& path);

    // The notes laid over the listing on screen, anew.
    void ShowNotesOnListing();

signals:
    void Said(const QString& message);

private:
    void Connect();
    void ShowNoteList(std::vector<NoteEntry> notes);
    void FitNoteList();
    std::optional<Anchor> AnchorOfRow(int row);

    Actions actions;
    Views views;
    ClassBrowser& browser;
    ClassTreeModel& classes;
    ListingPane& listing;
    AppSession* app = nullptr;
    UserNotes userNotes;
    BookmarksModel bookmarkList;
    bool listFitted = false;
    NameQuestion askName;
    CommentQuestion askComment;
    Choice choose;
    FileQuestion askFile;
};

} // namespace corvane
