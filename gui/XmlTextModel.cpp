/*
 * Turns a decoded XML file into list rows and answers views from them. Show copies the text and
 * works out the tooltips at once, so neither the XML nor the resource table is needed afterwards.
 * Lines come first and damage notes last, which keeps a line's index equal to its row.
 */
#include "gui/XmlTextModel.h"

#include "base/TextFormat.h"

#include <QtGui/QBrush>
#include <QtGui/QColor>

namespace corvane {

namespace {

QString hexId(uint32_t id)
{
    // Padded to eight digits, so the package byte is always the first two: 0x01010003, not
    // 0x1010003.
    return QStringLiteral("0x%1").arg(id, 8, 16, QLatin1Char('0'));
}

// "@string/app_name = 0x7f080000"; an id the table does not hold by its
// number, said to be Android's when its package is (0x01).
QString referenceLine(const ResourceTable& table, uint32_t id)
{
    const std::optional<std::string> name = table.NameOf(id);
    // The top byte of an id is its package: 0x01010003 >> 24 is 0x01, the Android framework's.
    if (!name)
        return id >> 24 == 0x01 ? QObject::tr("%1 (Android's)").arg(hexId(id)) : hexId(id);
    return QStringLiteral("@%1 = %2").arg(QString::fromStdString(PrintableText(*name)), hexId(id));
}

} // namespace

XmlTextModel::XmlTextModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

void XmlTextModel::Show(const DecodedXml& xml, const ResourceTable& table)
{
    // The rows may change only between beginResetModel and endResetModel; views drop their old
    // indexes and read everything anew.
    beginResetModel();
    rows.clear();
    rows.reserve(xml.lines.size() + xml.damage.size());
    for (const XmlLine& line : xml.lines) {
        Row& row = rows.emplace_back();
        row.text = QString::fromStdString(line.text);
        row.references = line.references;
        QStringList named;
        for (const uint32_t id : line.references)
            named << referenceLine(table, id);
        row.tooltip = named.join(QLatin1Char('\n'));
    }
    for (const std::string& damage : xml.damage) {
        const QString text = QStringLiteral("<!-- bad data: %1 -->").arg(QString::fromStdString(PrintableText(damage)));
        // The message is its own tooltip; it has no references, and the last member marks it as
        // damage for the colour.
        rows.push_back({text, text, {}, true});
    }
    endResetModel();
}

void XmlTextModel::Clear()
{
    beginResetModel();
    rows.clear();
    endResetModel();
}

std::vector<uint32_t> XmlTextModel::ReferencesAt(int row) const
{
    // A row outside the list, -1 included, gives no ids.
    return row >= 0 && size_t(row) < rows.size() ? rows[size_t(row)].references : std::vector<uint32_t>{};
}

int XmlTextModel::rowCount(const QModelIndex& parent) const
{
    // A list's rows have no children, so any valid parent has none.
    return parent.isValid() ? 0 : int(rows.size());
}

QVariant XmlTextModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || size_t(index.row()) >= rows.size())
        return {};
    const Row& row = rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return row.text;
    case Qt::ToolTipRole:
        return row.tooltip.isEmpty() ? QVariant() : QVariant(row.tooltip);
    case Qt::ForegroundRole:
        return row.damage ? QVariant(QBrush(QColor(230, 90, 80))) : QVariant();
    case ReferencesRole: {
        QVariantList ids;
        for (const uint32_t id : row.references)
            ids << uint(id);
        return ids;
    }
    default:
        return {};
    }
}

} // namespace corvane
