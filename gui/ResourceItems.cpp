/*
 * Turns a node number of the resource tree and a Qt role into a row's text, its tooltip or its
 * icon. ResourceItemData finds the node and chooses by its kind, which also decides what node.item
 * indexes: the table's types, its entries, or the values of the parent entry. The helpers above it
 * build the strings from the table at each call and keep nothing between calls. ResourceValueText
 * serves both the row and the first line of a bag's tooltip.
 */
#include "gui/ResourceItems.h"

#include "base/TextFormat.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyle>

#include <algorithm>

namespace corvane {

namespace {

// A row shows this much of a long string; its tooltip more.
constexpr int kRowTextChars = 200;
constexpr int kTooltipTextChars = 2000;
constexpr size_t kTooltipBagItems = 40;

// Names and values from the table pass through PrintableText here before they reach a widget, so
// new code should take them through this too.
QString text(const std::string& bytes)
{
    return QString::fromStdString(PrintableText(bytes));
}

QString cut(const QString& shown, int chars)
{
    // The dots come on top of chars, so a cut text is up to three characters longer than the
    // limit.
    return shown.size() > chars ? shown.left(chars) + QStringLiteral("...") : shown;
}

QString hexId(uint32_t id)
{
    // Padded to eight digits, so that the package byte keeps its place: 0x01010001 does not lose
    // its leading zero.
    return QStringLiteral("0x%1").arg(id, 8, 16, QLatin1Char('0'));
}

QIcon standardIcon(QStyle::StandardPixmap which)
{
    // A style exists only with a QApplication. Under a plain QCoreApplication, or with none, the
    // icon is empty and the rest of the data still works.
    return qobject_cast<QApplication*>(QCoreApplication::instance()) ? QApplication::style()->standardIcon(which)
                                                                       : QIcon();
}

// A type keeps its name; with more than one package, its package's too.
QString typeName(const ResourceTable& table, const ResourceType& type)
{
    const QString name = text(type.name);
    if (table.packages().size() <= 1)
        return name;
    for (const ResourcePackage& package : table.packages()) {
        // The top byte of an id is its package: 0x7f020000 >> 24 is 0x7f. A type whose package is
        // not found keeps its bare name.
        if (package.id == type.firstId >> 24)
            return text(package.name) + QLatin1Char(':') + name;
    }
    return name;
}

QString valueRow(const ResourceTable& table, const ConfiguredValue& value)
{
    // Only the value is cut; the configuration's label stays whole.
    return QString::fromStdString(ConfigLabel(value.config)) + QStringLiteral(": ")
        + cut(ResourceValueText(table, value), kRowTextChars);
}

// A bag's items, one a line: "attr/colorAccent = @color/x" (the framework's
// attributes by id); a simple value whole.
QString valueTooltip(const ResourceTable& table, const ConfiguredValue& value)
{
    if (!value.isBag)
        return cut(value.value.type == ResourceValue::String ? text(value.value.text)
                                                              : text(table.ValueText(value.value)),
                   kTooltipTextChars);
    // The row's own summary comes first, then at most kTooltipBagItems items: a bag of 45 gives 40
    // item lines and a last one that counts the 5 left over.
    QStringList lines{ResourceValueText(table, value)};
    for (size_t k = 0; k < value.bag.size() && k < kTooltipBagItems; ++k) {
        const BagItem& item = value.bag[k];
        const std::optional<std::string> key = table.NameOf(item.key);
        lines << (key ? text(*key) : hexId(item.key)) + QStringLiteral(" = ")
                     + cut(text(table.ValueText(item.value)), kRowTextChars);
    }
    if (value.bag.size() > kTooltipBagItems)
        lines << QCoreApplication::translate("ResourceItems", "... %1 items more").arg(value.bag.size() - kTooltipBagItems);
    return lines.join(QLatin1Char('\n'));
}

QString entryTooltip(const ResourceEntry& entry)
{
    // A Java field name can hold no dot, so a style named Theme.App shows as R.style.Theme_App.
    // The change is made on a copy, and the row keeps the dotted name.
    std::string field = entry.name;
    std::replace(field.begin(), field.end(), '.', '_');
    return QStringLiteral("R.%1.%2 = %3").arg(text(entry.type), text(field), hexId(entry.id));
}

// "no items", "1 item", "3 items".
QString counted(size_t count, const char* one, const char* many)
{
    if (count == 0)
        return QCoreApplication::translate("ResourceItems", "no %1").arg(QLatin1String(many));
    return QStringLiteral("%1 %2").arg(count).arg(QLatin1String(count == 1 ? one : many));
}

QString rootTooltip(const AppSession& app)
{
    return QCoreApplication::translate("ResourceItems", "%1 of the resource table, in %2")
        .arg(counted(app.resources().entries().size(), "entry", "entries"),
             counted(app.resources().types().size(), "type", "types"));
}

} // namespace

QString ResourceValueText(const ResourceTable& table, const ConfiguredValue& value)
{
    if (!value.isBag) {
        const QString shown = text(table.ValueText(value.value));
        return value.value.type == ResourceValue::String ? QLatin1Char('"') + shown + QLatin1Char('"') : shown;
    }
    const QString items = counted(value.bag.size(), "item", "items");
    // Parent 0 stands for no parent, and the text is then the count alone.
    if (value.parent == 0)
        return items;
    return QCoreApplication::translate("ResourceItems", "parent %1, %2")
        .arg(text(table.ReferenceText(value.parent)), items);
}

QVariant ResourceItemData(const AppSession& app, uint32_t n, int role)
{
    // Views ask for many roles for each row they paint; the ones not served leave before any
    // lookup.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != Qt::DecorationRole)
        return {};
    const ResourceTree& tree = app.resourceTree();
    if (n >= tree.size())
        return {};
    const ResourceNode& node = tree.node(n);
    const ResourceTable& table = app.resources();
    const bool tip = role == Qt::ToolTipRole;
    if (role == Qt::DecorationRole) {
        if (node.kind == ResourceNode::Kind::Folder)
            return standardIcon(QStyle::SP_DirIcon);
        return node.kind == ResourceNode::Kind::File ? standardIcon(QStyle::SP_FileIcon) : QVariant();
    }
    switch (node.kind) {
    case ResourceNode::Kind::Root:
        return tip ? rootTooltip(app) : QCoreApplication::translate("ResourceItems", "Resources");
    case ResourceNode::Kind::Folder:
        return text(tree.name(node));
    case ResourceNode::Kind::File:
        return text(tip ? tree.path(node) : tree.name(node));
    case ResourceNode::Kind::Type:
        return typeName(table, table.types()[node.item]);
    case ResourceNode::Kind::Entry: {
        const ResourceEntry& entry = table.entries()[node.item];
        return tip ? entryTooltip(entry) : text(entry.name);
    }
    case ResourceNode::Kind::Value: {
        // node.item counts within one entry's values, not across the table, so the entry has to be
        // found through the parent node first.
        const ConfiguredValue& value = table.entries()[tree.node(node.parent).item].values[node.item];
        return tip ? valueTooltip(table, value) : valueRow(table, value);
    }
    }
    return {};
}

} // namespace corvane
