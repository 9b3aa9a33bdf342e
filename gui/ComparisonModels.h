// A comparison of two versions as item models: the changes by package, class
// and member, with counts at every level; the size changes; and one class's
// two listings aligned row by row, a changed row beside the row that
// replaced it, with the words that differ between them.
#pragma once

#include "diff/ComparisonSession.h"
#include "diff/LineDiff.h"

#include <QtCore/QAbstractTableModel>
#include <QtCore/QList>
#include <QtCore/QMetaType>
#include <QtCore/QSortFilterProxyModel>
#include <QtGui/QStandardItemModel>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace corvane {

enum ComparisonRole {
    ChangeWordRole = Qt::UserRole + 1,  // a class row's "added", "removed" or "changed"
    ClassChangeRole,                    // a class row's index in the comparison's classes
    ChangedSpansRole,                   // a side-by-side cell's differing characters, as TextSpans
};

// Characters of a row: length of them from start.
struct TextSpan {
    int start = 0;
    int length = 0;
    bool operator==(const TextSpan& other) const { return start == other.start && length == other.length; }
};
using TextSpans = QList<TextSpan>;

// Where two rows set beside each other differ, on each side. Rows are taken
// apart into words (runs of letters, digits, '_' and '$'), runs of blanks and
// single other characters; the words that only one row holds are its
// changed characters, neighbours joined into one span.
struct ChangedWords {
    TextSpans older, newer;
};
ChangedWords DifferingWords(const QString& older, const QString& newer);

// Packages, their classes and the classes' changed members, named as the
// window names them ("com.x.Y", "run(int, java.lang.String)", "count"), each
// with its descriptor as a tooltip; a changed static field's initial values
// stand beside it, old -> new. A package's and the top's counts say
// "+added -removed ~changed" of the classes below.
std::unique_ptr<QStandardItemModel> ChangesModel(const ComparisonSession& session);
// The size changes per DEX file, then per package.
std::unique_ptr<QStandardItemModel> SizeChangesModel(const AppComparison& comparison);

// The changes of one kind only (and the members of such classes), or all.
class ChangeFilter : public QSortFilterProxyModel {
    Q_OBJECT

public:
    explicit ChangeFilter(QObject* parent = nullptr);
    // "added", "removed", "changed", or empty for all.
    void ShowOnly(const QString& change);
};

// Two listings of one class, aligned: a row per line that both hold, per
// changed line beside the line that replaced it, or per line that only one
// holds with the other side's cell empty. Rows that differ are marked, and
// a changed row's differing words.
class SideBySideModel : public QAbstractTableModel {
    Q_OBJECT

public:
    SideBySideModel(const RenderedClass& older, const RenderedClass& newer, const QString& olderTitle,
                    const QString& newerTitle, QObject* parent = nullptr);

    bool differs(int row) const;
    // The next row after from (or before it, step -1) that starts a run of differing rows; -1 for none.
    int NextChange(int from, int step) const;
    // The listing row of each side at a row of the model; -1 for a gap.
    int newerLine(int row) const { return rows[size_t(row)].right; }
    int olderLine(int row) const { return rows[size_t(row)].left; }
    // The model row that shows the older side's line; -1 when none does.
    int RowOfOlderLine(int line) const;
    // The characters of the longest row of either side: both sides are as
    // wide, so that they scroll side by side.
    int longestRow() const { return longest; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    const QString& lineAt(int row, int column) const;
    const ChangedWords& changedWords(int row) const;

    std::vector<QString> olderLines, newerLines;
    std::vector<AlignedRow> rows;
    std::vector<bool> differing;  // per row
    int longest = 0;
    QString titles[2];
    // Found when a changed row is first shown: a class can have thousands.
    mutable std::unordered_map<int, ChangedWords> wordsOfRow;
};

} // namespace corvane

Q_DECLARE_METATYPE(corvane::TextSpans)
