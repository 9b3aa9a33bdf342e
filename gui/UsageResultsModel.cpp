/*
 * Keeps every use in entries and, in shown, the positions of those that the current filter lets
 * through; a table row is a position in shown, which data() follows to its entry. The setters
 * rebuild both lists inside a model reset and clear the row reader, while ShowOnly rebuilds shown
 * alone, so changing the filter needs no new search. Code uses are placed by use.at and lines of
 * XML by entry.xml, so the kind must be tested before either is read.
 */
#include "gui/UsageResultsModel.h"

#include "apk/AppResources.h"
#include "gui/CodeNames.h"

#include <map>

namespace corvane {

QString UseKindText(UseKind kind)
{
    switch (kind) {
    case UseKind::NamesType: return QObject::tr("names the class");
    case UseKind::CallsMethod: return QObject::tr("call");
    case UseKind::AccessesField: return QObject::tr("field access");
    case UseKind::FieldOfType: return QObject::tr("field of the class");
    case UseKind::Signature: return QObject::tr("signature");
    case UseKind::Catches: return QObject::tr("catch");
    case UseKind::Supertype: return QObject::tr("extends or implements");
    case UseKind::LoadsString: return QObject::tr("string");
    case UseKind::LoadsResource: return QObject::tr("loads the id");
    case UseKind::NamedInXml: return QObject::tr("XML");
    }
    // Reached only by a value outside the cases above. As the switch has no default, compilers can
    // warn when UseKind gains a value without a text.
    return {};
}

UsageResultsModel::UsageResultsModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

void UsageResultsModel::SetUses(std::vector<Use> uses, const AppSession& app)
{
    beginResetModel();
    entries.clear();
    shown.clear();
    rows.Clear();
    AddCodeUses(std::move(uses), app);
    endResetModel();
}

// Each file is read once, for the texts of its lines.
void UsageResultsModel::SetResourceUses(std::vector<Use> code, const std::vector<XmlUse>& xml, const AppSession& app)
{
    beginResetModel();
    entries.clear();
    shown.clear();
    rows.Clear();
    AddCodeUses(std::move(code), app);
    // Keyed by path, so 5 uses in one file cost one read. A file that cannot be read is kept as an
    // empty list: it is not tried again, and its uses still get rows, only without text.
    std::map<std::string, std::vector<XmlLine>> texts;
    for (const XmlUse& use : xml) {
        auto text = texts.find(use.path);
        if (text == texts.end()) {
            Expected<DecodedXml> read = ReadXmlFile(app.file(), app.resources(), use.path);
            text = texts.emplace(use.path, read ? std::move(read->lines) : std::vector<XmlLine>{}).first;
        }
        Entry& entry = entries.emplace_back();
        entry.use.kind = UseKind::NamedInXml;
        entry.className = QString::fromStdString(use.path);
        entry.xml = use;
        // use.line counts from 0, and a line past the end leaves the text empty.
        if (use.line < text->second.size())
            entry.xmlText = QString::fromStdString(text->second[use.line].text).trimmed();
        shown.push_back(entries.size() - 1);
    }
    endResetModel();
}

void UsageResultsModel::AddCodeUses(std::vector<Use> uses, const AppSession& app)
{
    // Appends without clearing or announcing anything, so callers do this between beginResetModel
    // and endResetModel.
    entries.reserve(entries.size() + uses.size());
    for (const Use& use : uses) {
        const SessionDex& dex = app.dex(use.at.dex);
        // Empty for a use that stands in no method; the method column is then blank.
        const std::optional<uint32_t> method = app.references().MethodAt(use.at);
        const std::vector<std::string>& paths = dex.listings.paths;
        const uint32_t classIndex = use.at.classIndex;
        // Taken before the push below, when the size is still the position the new entry will get.
        shown.push_back(entries.size());
        entries.push_back({use, ClassName(dex.names, classIndex), method ? MethodName(dex.names, *method) : QString(),
                           classIndex < paths.size() ? QString::fromStdString(paths[classIndex]) : QString(), {}, {}});
    }
}

void UsageResultsModel::RefreshNames(const AppSession& app)
{
    // Drops the row texts read so far, so that the next paint reads them from the listings again.
    rows.Clear();
    // Goes through all entries, not only the shown ones, as ShowOnly may bring the others back
    // later.
    for (Entry& entry : entries) {
        if (entry.use.kind == UseKind::NamedInXml)
            continue;  // a file keeps its name
        const Names& names = app.dex(entry.use.at.dex).names;
        const std::optional<uint32_t> method = app.references().MethodAt(entry.use.at);
        entry.className = ClassName(names, entry.use.at.classIndex);
        entry.methodName = method ? MethodName(names, *method) : QString();
    }
    // The rows stay the same in number and order, so dataChanged is enough and the view keeps its
    // selection. An empty table has no last row to name.
    if (!shown.empty())
        emit dataChanged(index(0, 0), index(int(shown.size()) - 1, ColumnCount - 1));
}

void UsageResultsModel::Clear()
{
    beginResetModel();
    entries.clear();
    shown.clear();
    rows.Clear();
    endResetModel();
}

void UsageResultsModel::ShowOnly(std::optional<UseKind> kind)
{
    beginResetModel();
    shown.clear();
    for (size_t k = 0; k < entries.size(); ++k) {
        if (!kind || entries[k].use.kind == *kind)
            shown.push_back(k);
    }
    endResetModel();
}

std::vector<std::pair<UseKind, int>> UsageResultsModel::kindCounts() const
{
    std::vector<std::pair<UseKind, int>> counts;
    // Ends at NamedInXml, so a kind placed after it in UseKind would not be counted. The counts
    // come from entries and stay the same whatever filter is on; kinds with no uses are left out.
    for (int k = 0; k <= int(UseKind::NamedInXml); ++k) {
        const UseKind kind = UseKind(k);
        const auto count = std::count_if(entries.begin(), entries.end(),
                                         [&](const Entry& entry) { return entry.use.kind == kind; });
        if (count > 0)
            counts.emplace_back(kind, int(count));
    }
    return counts;
}

int UsageResultsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(shown.size());
}

int UsageResultsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant UsageResultsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || size_t(index.row()) >= shown.size())
        return {};
    // The line number has no tooltip; the other columns repeat their text in one.
    if (role != Qt::DisplayRole && (role != Qt::ToolTipRole || index.column() == LineColumn))
        return {};
    const Entry& entry = entries[shown[size_t(index.row())]];
    const bool xml = entry.use.kind == UseKind::NamedInXml;
    switch (index.column()) {
    case ClassColumn: return entry.className;
    case MethodColumn: return entry.methodName;
    case KindColumn: return UseKindText(entry.use.kind);
    // Both kinds of line count from 0 inside: row 41 shows as 42.
    case LineColumn: return int(xml ? entry.xml.line : entry.use.at.row) + 1;
    case RowColumn: return xml ? entry.xmlText : rows.RowText(entry.listingPath, entry.use.at.row);
    default: return {};
    }
}

QVariant UsageResultsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case ClassColumn: return tr("Class");
    case MethodColumn: return tr("Method");
    case KindColumn: return tr("Use");
    case LineColumn: return tr("Line");
    case RowColumn: return tr("Row");
    default: return {};
    }
}

} // namespace corvane
