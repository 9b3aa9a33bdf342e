// File > Compare with...: what changed between the open app and another
// version of it, by package, class and member, with a filter for one kind
// of change and the size changes; a class opens in a side-by-side view of
// its two listings, where F8 and Shift+F8 walk the changes and a row of the
// open version leads to its place in the listing.
#pragma once

#include "gui/ComparisonSession.h"

#include <QtWidgets/QDialog>

#include <memory>

class QComboBox;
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

    const QStandardItemModel& changes() const { return *changesModel; }
    ChangeFilter& filter() const { return *shownChanges; }
    // The side-by-side view of class k of the comparison's classes.
    void ShowClass(int k);
    const SideBySideModel* sideBySide() const { return pairModel.get(); }
    // The next or previous change in the side-by-side view.
    void StepChange(int step);

signals:
    // A row of the newer version, which is the open file: its DEX file, class and listing row.
    void NewerRowChosen(int dex, uint32_t classIndex, int row);

private:
    std::unique_ptr<ComparisonSession> session;
    QComboBox* kinds;
    QTreeView* changesView;
    QTableView* sizesView;
    QTableView* pairView;
    QDialog* pairDialog;
    std::unique_ptr<QStandardItemModel> changesModel;
    std::unique_ptr<QStandardItemModel> sizesModel;
    ChangeFilter* shownChanges;
    std::unique_ptr<SideBySideModel> pairModel;
    int shownClass = -1;
};

} // namespace corvane
