// File > Compare with...: what changed between the open app and another
// version of it, by package, class and member, with a filter for one kind
// of change and the size changes; a class opens in a side-by-side view of
// its two listings, one pane each, scrolled together, where F8 and
// Shift+F8 walk the changes, a row of the open version leads to its place in
// the listing, and a row of the older version to definitions and uses within
// that version.
#pragma once

#include "diff/ComparisonSession.h"

#include <QtWidgets/QDialog>

#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QLayout;
class QLabel;
class QStandardItemModel;
class QTableView;
class QTreeView;

namespace corvane {

class ChangeFilter;
class SideBySideModel;

class ComparisonDialog : public QDialog {
    Q_OBJECT

public:
    explicit ComparisonDialog(QWidget* parent);
    ~ComparisonDialog() override;

    // Shows session's comparison, which the dialog keeps.
    void Show(std::unique_ptr<ComparisonSession> session);
    // Hides the dialog and its side-by-side view, once the open app is no
    // longer the one compared.
    void Withdraw();
    // Both versions read with these names from now on.
    void ShowNames(const Project& project, NamesShown shown);

    const QStandardItemModel& changes() const { return *changesModel; }
    ChangeFilter& filter() const { return *shownChanges; }
    // The side-by-side view of class k of the comparison's classes.
    void ShowClass(int k);
    // The older side of the side-by-side view leads within the older version:
    // to the definition of what the row refers to, and to every use of it
    // (or of what the row defines), listed in the dialog's third tab.
    void GoToOlderDefinition(int pairRow);
    void FindOlderUsages(int pairRow);
    const QStandardItemModel& olderUsages() const { return *olderUsagesModel; }
    void GoToOlderUsage(int row);
    // What the side-by-side view shows: each side's class; nothing on a side that lacks it.
    struct Pair {
        std::optional<ClassRef> older, newer;
    };
    const Pair& shownPair() const { return pair; }
    QString status() const;
    const SideBySideModel* sideBySide() const { return pairModel.get(); }
    // The next or previous change in the side-by-side view.
    void StepChange(int step);

signals:
    // A row of the newer version, which is the open file.
    void NewerRowChosen(corvane::Location at);

private:
    void BuildChanges(QLayout* layout);
    void BuildSideBySide();
    void AddSideBySideKeys();
    // A pane of the side-by-side view; each shows one column of the model.
    QTableView* AddSidePane(QWidget* parent, const char* objectName);
    // The row that becomes current in from becomes current in to, in its column toColumn.
    void FollowCurrentRow(QTableView* from, QTableView* to, int toColumn);
    // Both panes as wide as the longest row, and no narrower than their viewports.
    void FitSidePanes();
    QString ClassTitle(Side side, ClassRef place) const;
    void ShowPair(const Pair& shown, const QString& title, int olderLine = -1);
    // The older version's class of descriptor beside the newer one's, at the older side's line.
    void ShowOlderClass(ClassRef older, int olderLine);
    // What the older side's row refers to (its first target that is no
    // string), or else, when asked, what it defines.
    enum class OlderTarget { Used, UsedOrDefined };
    std::optional<Target> OlderTargetAt(int pairRow, OlderTarget wanted);
    void SayOnPair(const QString& text);
    QString fileName(Side side) const;

    std::unique_ptr<ComparisonSession> session;
    Pair pair;
    QLabel* pairStatus;
    QTableView* olderUsagesView;
    std::unique_ptr<QStandardItemModel> olderUsagesModel;
    std::vector<Use> olderUses;
    QComboBox* kinds;
    QTreeView* changesView;
    QTableView* sizesView;
    QTableView* pairView;       // the older side, which the keys and the current row go by
    QTableView* newerPairView;  // shares pairView's model, current row and scrolling
    QDialog* pairDialog;
    std::unique_ptr<QStandardItemModel> changesModel;
    std::unique_ptr<QStandardItemModel> sizesModel;
    ChangeFilter* shownChanges;
    std::unique_ptr<SideBySideModel> pairModel;
};

} // namespace corvane
