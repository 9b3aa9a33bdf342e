/*
 * Builds a flat, sorted list of classes and methods once per app and narrows it by substring.
 * SetApp merely empties the list; the first Filter calls Gather, which walks the DEX files through
 * AddClass and sorts the result. After that, Filter rebuilds shown, a list of indices into
 * entries, and the view methods and location() read through it. Entries therefore stay in place
 * until the next SetApp.
 */
#include "gui/QuickOpenModel.h"

#include "gui/CodeNames.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>

namespace corvane {

namespace {

// Names and typed text both go through here, so that a plain byte search in UTF-8 ignores case.
std::string folded(const QString& text)
{
    return text.toCaseFolded().toStdString();
}

} // namespace

QuickOpenModel::QuickOpenModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

void QuickOpenModel::SetApp(const AppSession* openedApp)
{
    beginResetModel();
    app = openedApp;
    gathered = false;
    entries.clear();
    shown.clear();
    endResetModel();
}

// A class and the methods it defines, each opening at its own row.
void QuickOpenModel::AddClass(size_t dex, uint32_t classIndex)
{
    // Inside this method shown is the DEX file, not the member that lists the filtered entries.
    const SessionDex& shown = app->dex(dex);
    const DexModel& model = shown.model();
    const QString className = ClassName(shown.names, classIndex);
    // A class without a known definition row opens at row 0, the top of its listing.
    const uint32_t classRow =
        app->references().DefinitionRow(dex, classIndex, {TargetKind::Type, model.classes[classIndex].class_idx}).value_or(0);
    // For "com.x.Y" the key is "com.x.y" and the exact name is "y", so typing "Y" puts the class
    // among the first.
    entries.push_back({className, folded(className), folded(className.section(QLatin1Char('.'), -1)),
                       {dex, classIndex, classRow}, true});
    for (const RowTarget& defined : shown.listings.references.definitions(classIndex)) {
        if (defined.target().kind != TargetKind::Method)
            continue;
        const QString method = MethodName(shown.names, defined.target().index);
        const QString text = className + QLatin1Char('.') + method;
        // The name stops at the parenthesis: "run(int)" gives "run", so one typed name matches its
        // overloads exactly.
        entries.push_back({text, folded(text), folded(method.section(QLatin1Char('('), 0, 0)),
                           {dex, classIndex, defined.row}, false});
    }
}

// A class that an earlier DEX file defines too is left out, as Android runs
// the earlier one.
void QuickOpenModel::Gather()
{
    // Set before the app is checked, so that an empty gathering is not repeated until SetApp.
    gathered = true;
    if (!app)
        return;
    size_t most = 0;
    for (size_t dex = 0; dex < app->dexCount(); ++dex)
        most += app->dex(dex).model().classes.size() + app->dex(dex).model().methods.size();
    entries.reserve(most);
    std::unordered_set<std::string> seen;
    for (size_t dex = 0; dex < app->dexCount(); ++dex) {
        const DexModel& model = app->dex(dex).model();
        for (uint32_t c = 0; c < model.classes.size(); ++c) {
            const std::string* descriptor = TypeDescriptor(model, model.classes[c].class_idx);
            // A class whose descriptor cannot be read has nothing to compare, so it is kept.
            if (!descriptor || seen.insert(*descriptor).second)
                AddClass(dex, c);
        }
    }
    // Filter keeps this order within both of its groups, so it never sorts again.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.isClass != b.isClass ? a.isClass : a.key < b.key;
    });
}

void QuickOpenModel::Filter(const QString& text)
{
    if (!gathered)
        Gather();
    const std::string needle = folded(text.trimmed());
    beginResetModel();
    shown.clear();
    std::vector<size_t> others;
    for (size_t k = 0; k < entries.size(); ++k) {
        const Entry& entry = entries[k];
        if (entry.key.find(needle) == std::string::npos)
            continue;
        // An empty needle is found in every key, so all entries show; it is barred from being
        // exact, which leaves them in sorted order.
        const bool exact = !needle.empty() && (entry.name == needle || entry.key == needle);
        (exact ? shown : others).push_back(k);
    }
    shown.insert(shown.end(), others.begin(), others.end());
    endResetModel();
}

int QuickOpenModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(shown.size());
}

QVariant QuickOpenModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || size_t(index.row()) >= shown.size())
        return {};
    const Entry& entry = entries[shown[size_t(index.row())]];
    if (role == Qt::DisplayRole)
        return entry.text;
    if (role == Qt::ToolTipRole && app && app->isArchive())
        return QString::fromStdString(app->dex(entry.where.dex).name());
    return {};
}

} // namespace corvane
