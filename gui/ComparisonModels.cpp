/*
 * Builds the models behind the comparison window. ChangesModel makes a tree of packages, classes
 * and members; its class rows carry the change word that ChangeFilter matches and the number by
 * which the dialog opens a class. SideBySideModel aligns two listings by text in which label names
 * are masked, but shows the unmasked rows, so both forms have to agree row by row. The words that
 * differ within a row are worked out only when a view first asks for them.
 */
#include "gui/ComparisonModels.h"

#include "base/Mutf8.h"
#include "base/TextFormat.h"
#include "gui/CodeNames.h"
#include "listing/ListingText.h"

#include <QtGui/QBrush>

#include <algorithm>
#include <map>

namespace corvane {

namespace {

QString text(const std::string& raw)
{
    return QString::fromStdString(PrintableText(raw));
}

// The word serves both as data for the filter and, through tr, as text on screen, so it is
// returned untranslated.
const char* changeWord(Change change)
{
    return change == Change::Added ? "added" : change == Change::Removed ? "removed" : "changed";
}

QColor changeColour(Change change)
{
    return change == Change::Added ? QColor(60, 150, 80) : change == Change::Removed ? QColor(190, 70, 60)
                                                                                       : QColor(190, 140, 40);
}

QString countsText(const ChangeCounts& c)
{
    return QStringLiteral("+%1 -%2 ~%3").arg(c.added).arg(c.removed).arg(c.changed);
}

// The new item has no owner until appendRow hands it to a parent item or a model.
QStandardItem* item(const QString& shown)
{
    auto* made = new QStandardItem(shown);
    made->setEditable(false);
    return made;
}

// The names a class, or a member of it, is shown by: the older side's for
// what was removed, else the newer side's, which has all the rest.
struct NamingSide {
    // Refers into the session, so it must not outlive it.
    const Names& names;
    uint32_t classIndex;
};

NamingSide namingSide(const ComparisonSession& session, const ClassChange& change, Change of)
{
    // The dereference relies on a removed class having its older side and on other classes having
    // their newer one. For a member, the change passed is the member's own: a method removed from
    // a changed class is looked up in the older version, where its index counts.
    const Side side = of == Change::Removed ? Side::Older : Side::Newer;
    const ClassRef place = *(side == Side::Older ? change.older : change.newer);
    return {session.side(side).dex(place.dex).names, place.classIndex};
}

QString initialValueText(const std::optional<std::string>& value)
{
    return value ? DecodeMutf8(*value) : QObject::tr("(none)");
}

// "method run(int, java.lang.String)" or "field count", and its change, with
// a changed constant's two values.
QList<QStandardItem*> memberRow(const Names& names, const MemberChange& member)
{
    QStandardItem* name = item(member.isMethod ? QObject::tr("method %1").arg(MethodName(names, member.target.index))
                                               : QObject::tr("field %1").arg(FieldName(names, member.target.index)));
    // The tooltip gives the descriptor from the file, which stays the same whatever name is shown.
    name->setToolTip(TargetDescriptorText(names.model(), member.target));
    name->setForeground(QBrush(changeColour(member.change)));
    QStandardItem* what = item(QObject::tr(changeWord(member.change)));
    if (const std::optional<InitialValues>& values = member.initialValues) {
        const QString older = initialValueText(values->older), newer = initialValueText(values->newer);
        // Both values go into a single arg call, so a "%2" inside the older value is not taken for
        // a placeholder.
        what->setText(QObject::tr("changed: %1 \u2192 %2").arg(older, newer));
        what->setToolTip(QObject::tr("initial value\nold: %1\nnew: %2").arg(older, newer));
    }
    return {name, what};
}

// A listing's rows as the listing view shows them, markers and extra comments left out.
std::vector<QString> shownRows(const std::string& listing)
{
    std::vector<QString> shown;
    // The parsed rows are a temporary that lives until the loop ends, so their texts can be moved
    // out.
    for (ListingRow& row : ParseListing(QByteArray::fromStdString(listing)))
        shown.push_back(std::move(row.text));
    return shown;
}

// The rows as they are compared: as they are shown, with every label name
// (a byte offset, which moves with the code) as "_".
std::vector<std::string> comparedRows(const RenderedClass& listing)
{
    // The masked lines are joined and parsed once more so that they pass through the same steps as
    // the shown text. Row k here then stands for row k on screen, which the constructor of
    // SideBySideModel relies on.
    std::string masked;
    const std::vector<std::string> lines = LinesWithoutLabelNames(listing);
    for (size_t k = 0; k < lines.size(); ++k) {
        if (k > 0)
            masked += '\n';
        masked += lines[k];
    }
    std::vector<std::string> compared;
    for (const QString& row : shownRows(masked))
        compared.push_back(row.toStdString());
    return compared;
}

enum class CharacterClass { Word, Blank, Other };

CharacterClass classOf(QChar c)
{
    // Surrogates count as word characters so that a character made of two QChars is not split.
    // With "$" and "_" included, a name such as Outer$Inner_1 is one word.
    if (c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$') || c.isSurrogate())
        return CharacterClass::Word;
    return c.isSpace() ? CharacterClass::Blank : CharacterClass::Other;
}

// The row's words, blank runs and other characters, in order.
TextSpans wordsOf(const QString& row)
{
    TextSpans words;
    // Words and blanks run on, other characters stand alone: "foo  (a" gives {0,3}, {3,2}, {5,1}
    // and {6,1}. The spans cover the row without gaps, which lets addSpan join neighbours.
    for (int at = 0; at < row.size();) {
        const CharacterClass kind = classOf(row[at]);
        int end = at + 1;
        while (kind != CharacterClass::Other && end < row.size() && classOf(row[end]) == kind)
            ++end;
        words.append({at, end - at});
        at = end;
    }
    return words;
}

void addSpan(TextSpans& spans, TextSpan word)
{
    // Spans have to arrive in rising order. {3,1} after {0,3} extends it to {0,4}; {5,2} after
    // that begins a new span, as position 4 lies between.
    if (!spans.isEmpty() && spans.last().start + spans.last().length == word.start)
        spans.last().length += word.length;
    else
        spans.append(word);
}

QColor changedRowColour(int column)
{
    return column == 0 ? QColor(90, 40, 40) : QColor(40, 85, 50);
}

} // namespace

std::unique_ptr<QStandardItemModel> ChangesModel(const ComparisonSession& session)
{
    const AppComparison& comparison = session.comparison();
    auto model = std::make_unique<QStandardItemModel>();
    // The map collects a package's classes wherever they stand in the comparison, and keeps the
    // packages sorted by their raw names. The counts start at zero with the entry.
    std::map<std::string, std::pair<QStandardItem*, ChangeCounts>> packages;
    for (size_t k = 0; k < comparison.classes.size(); ++k) {
        const ClassChange& change = comparison.classes[k];
        auto& [package, counts] = packages[change.package];
        if (!package)
            package = item(change.package.empty() ? QObject::tr("(default package)") : text(change.package));
        (change.change == Change::Added ? counts.added : change.change == Change::Removed ? counts.removed
                                                                                           : counts.changed)++;
        const NamingSide named = namingSide(session, change, change.change);
        QStandardItem* classItem = item(ClassName(named.names, named.classIndex));
        classItem->setToolTip(text(change.descriptor));
        classItem->setData(QString::fromLatin1(changeWord(change.change)), ChangeWordRole);
        // The position in comparison.classes, which ComparisonDialog::ShowClass takes; it holds
        // however the tree is sorted or filtered.
        classItem->setData(int(k), ClassChangeRole);
        classItem->setForeground(QBrush(changeColour(change.change)));
        QStandardItem* what = item(QObject::tr(changeWord(change.change)));
        // Only a changed class lists its members; an added or removed one is a single row.
        if (change.change == Change::Changed) {
            if (change.headerChanged)
                classItem->appendRow({item(QObject::tr("class line or annotations")), item(QObject::tr("changed"))});
            for (const MemberChange& member : change.members)
                classItem->appendRow(memberRow(namingSide(session, change, member.change).names, member));
        }
        package->appendRow({classItem, what});
    }
    // Packages join the model last, because their counts are complete only when all classes have
    // been seen.
    for (auto& [name, entry] : packages)
        model->appendRow({entry.first, item(countsText(entry.second))});
    model->setHorizontalHeaderLabels(
        {QObject::tr("Classes %1, methods %2, fields %3")
             .arg(countsText(comparison.classCounts), countsText(comparison.methodCounts),
                  countsText(comparison.fieldCounts)),
         QObject::tr("Change")});
    return model;
}

std::unique_ptr<QStandardItemModel> SizeChangesModel(const AppComparison& comparison)
{
    auto model = std::make_unique<QStandardItemModel>();
    model->setHorizontalHeaderLabels(
        {QObject::tr("DEX file or package"), QObject::tr("Bytes"), QObject::tr("Methods"), QObject::tr("Fields")});
    // Only a rise needs its sign added: 12 reads "+12", 0 reads "0" and -3 reads "-3".
    const auto signedText = [](int64_t value) { return (value > 0 ? QStringLiteral("+") : QString()) + QString::number(value); };
    // Both lists go into the same table, DEX files first, each with its own wording for an entry
    // without a name.
    for (const auto& [deltas, unnamed] : {std::pair(&comparison.dexFiles, QObject::tr("(the DEX file)")),
                                          std::pair(&comparison.packages, QObject::tr("(default package)"))}) {
        for (const SizeDelta& delta : *deltas)
            model->appendRow({item(delta.name.empty() ? unnamed : text(delta.name)), item(signedText(delta.bytes)),
                              item(signedText(delta.methods)), item(signedText(delta.fields))});
    }
    return model;
}

ChangeFilter::ChangeFilter(QObject* parent)
    : QSortFilterProxyModel(parent)
{
    // Only class rows hold a change word. Recursive filtering keeps the package above a class that
    // matches, and accepting child rows keeps the members below it; without these two, either
    // would be dropped for lacking the word.
    setRecursiveFilteringEnabled(true);
    setAutoAcceptChildRows(true);
    setFilterRole(ChangeWordRole);
}

void ChangeFilter::ShowOnly(const QString& change)
{
    // The filter matches any part of the word, which works because none of the three words
    // contains another.
    setFilterFixedString(change);
    // An empty filter would still test the packages' empty change: accept all.
    setFilterRole(change.isEmpty() ? int(Qt::DisplayRole) : int(ChangeWordRole));
}

ChangedWords DifferingWords(const QString& older, const QString& newer)
{
    const TextSpans words[2] = {wordsOf(older), wordsOf(newer)};
    std::vector<std::string> texts[2];
    std::vector<std::string_view> views[2];
    for (int side = 0; side < 2; ++side) {
        const QString& row = side == 0 ? older : newer;
        for (const TextSpan& word : words[side])
            texts[side].push_back(QStringView(row).mid(word.start, word.length).toUtf8().toStdString());
        // The views point into the strings of texts, so they are made once a side's strings are
        // all there; adding more could move them.
        views[side].assign(texts[side].begin(), texts[side].end());
    }
    ChangedWords changed;
    // Words are aligned as lines are elsewhere. For "int a = 1" and "int a = 2" only the last word
    // differs, which gives the span {8,1} on both sides.
    for (const AlignedRow& aligned : AlignLines(views[0], views[1])) {
        if (aligned.same())
            continue;
        if (aligned.left >= 0)
            addSpan(changed.older, words[0][aligned.left]);
        if (aligned.right >= 0)
            addSpan(changed.newer, words[1][aligned.right]);
    }
    return changed;
}

SideBySideModel::SideBySideModel(const RenderedClass& older, const RenderedClass& newer, const QString& olderTitle,
                                 const QString& newerTitle, QObject* parent)
    : QAbstractTableModel(parent)
    , olderLines(shownRows(older.text))
    , newerLines(shownRows(newer.text))
    , titles{olderTitle, newerTitle}
{
    // Compared without label names, which are byte offsets; shown as they are.
    const std::vector<std::string> compared[2] = {comparedRows(older), comparedRows(newer)};
    // The views point into compared, which ends with the constructor. That is enough, since the
    // aligned rows keep line numbers and not text.
    std::vector<std::string_view> views[2];
    for (int side = 0; side < 2; ++side)
        views[side].assign(compared[side].begin(), compared[side].end());
    rows = PairReplacedLines(AlignLines(views[0], views[1]));
    // A row differs when it has a line on one side only, or when its paired lines differ with the
    // labels masked. Paired lines that differ just in a label name count as equal, so they get no
    // colour and F8 passes them by.
    differing.reserve(rows.size());
    for (const AlignedRow& r : rows)
        differing.push_back(!r.same() && (!r.changed || compared[0][size_t(r.left)] != compared[1][size_t(r.right)]));
    // Measured on the rows as shown, in QChars; the dialog makes its panes wide enough for this.
    for (const std::vector<QString>* lines : {&olderLines, &newerLines}) {
        for (const QString& line : *lines)
            longest = std::max(longest, int(line.size()));
    }
}

bool SideBySideModel::differs(int row) const
{
    // The row is not checked, so callers have to pass one within rowCount().
    return differing[size_t(row)];
}

int SideBySideModel::RowOfOlderLine(int line) const
{
    for (size_t row = 0; row < rows.size(); ++row) {
        if (rows[row].left == line)
            return int(row);
    }
    return -1;
}

int SideBySideModel::NextChange(int from, int step) const
{
    // The row at from is not tested, so repeated steps move on. With differences in rows 3 to 5
    // and 9, a step forward from 4 gives 9, and a step back from 9 passes 5 and 4 and gives 3.
    // from may lie one outside either end; step must not be 0, or the loop could stay on one row.
    for (int row = from + step; row >= 0 && row < rowCount(); row += step) {
        // The first row of a run of differences, going either way.
        if (differs(row) && (row == 0 || !differs(row - 1)))
            return row;
    }
    return -1;
}

int SideBySideModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows.size());
}

int SideBySideModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 2;
}

const QString& SideBySideModel::lineAt(int row, int column) const
{
    // The result is a reference, so a gap needs an empty string that outlives the call.
    static const QString kGap;
    const AlignedRow& r = rows[size_t(row)];
    const int line = column == 0 ? r.left : r.right;
    return line < 0 ? kGap : (column == 0 ? olderLines : newerLines)[size_t(line)];
}

const ChangedWords& SideBySideModel::changedWords(int row) const
{
    // Views ask for the same cells at each repaint, so a row's words are aligned once and kept.
    // They stay right because the lines are set in the constructor.
    auto found = wordsOfRow.find(row);
    if (found == wordsOfRow.end())
        found = wordsOfRow.emplace(row, DifferingWords(lineAt(row, 0), lineAt(row, 1))).first;
    return found->second;
}

QVariant SideBySideModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || size_t(index.row()) >= rows.size())
        return {};
    const AlignedRow& r = rows[size_t(index.row())];
    // A gap is the cell on the side that has no line for this row; it gets a neutral background,
    // and the line beside it its side's colour.
    const bool gap = (index.column() == 0 ? r.left : r.right) < 0;
    if (role == Qt::DisplayRole)
        return lineAt(index.row(), index.column());
    if (role == Qt::BackgroundRole && differs(index.row()))
        return QBrush(gap ? QColor(45, 45, 55) : changedRowColour(index.column()));
    // Spans are given only for paired lines. A line without a counterpart differs as a whole, and
    // the background already says so.
    if (role == ChangedSpansRole && r.changed && differs(index.row())) {
        const ChangedWords& words = changedWords(index.row());
        return QVariant::fromValue(index.column() == 0 ? words.older : words.newer);
    }
    return {};
}

QVariant SideBySideModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 2)
        return titles[section];
    return QAbstractTableModel::headerData(section, orientation, role);
}

} // namespace corvane
