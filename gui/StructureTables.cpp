/*
 * Turns the parsed model of a DEX file into rows of finished texts, with one row function per
 * table, and ties each function to its dialog's look in a static array that StructureTableFor
 * indexes by id. A row function builds a complete StructureRows from the SessionDex it is given
 * and keeps nothing between calls, so a refill is simply another call. Indexes taken from the file
 * may point outside their tables; where they are followed here, a bad one becomes a "<bad index
 * 0x...>" text and its row keeps its full number of cells.
 */
#include "gui/StructureTables.h"

#include "base/Mutf8.h"
#include "gui/CodeNames.h"

#include <QtGui/QIcon>
#include <QtWidgets/QDialog>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTableView>

#include <algorithm>

namespace corvane {

namespace {

// Shared by the header and field tables; light text needs the dark background set with it, so the
// two colours belong together.
const char kDarkSheet[] = "color: rgb(207, 191, 173);\nbackground-color: rgb(31, 31, 39);";

// "0x" and exactly eight upper-case hex digits.
QString hex8(quint32 value)
{
    // toUpper applies to the digits alone, so the prefix keeps its small x: 0x1a2b gives
    // "0x00001A2B".
    return QStringLiteral("0x") + QString::number(value, 16).rightJustified(8, QLatin1Char('0')).toUpper();
}

QString badIndex(quint32 value)
{
    // Neither padded nor upper-case, unlike hex8: 26 gives "<bad index 0x1a>".
    return QStringLiteral("<bad index 0x%1>").arg(value, 0, 16);
}

QString text(const std::string& bytes) { return DecodeMutf8(bytes); }

// A type's name as the dialogs write a bad index.
QString typeName(const Names& names, quint32 type)
{
    // The size is tested first, so TypeName is asked only for types the model has.
    return type < names.model().types.size() ? text(names.TypeName(type)) : badIndex(type);
}

// field picks the text member of an entry, as &StringEntry::data does for the string table. An
// index equal to the table's size is already a bad one.
template <typename Entry> QString textAt(const std::vector<Entry>& table, quint32 index, std::string Entry::*field)
{
    return index < table.size() ? text(table[index].*field) : badIndex(index);
}

// Fills count rows of columns cells each; row(r, cells) appends one row's cells.
template <typename Row> StructureRows makeRows(int columns, size_t count, Row&& row)
{
    // Nothing here checks how many cells row appends. StructureRows finds its row count by
    // dividing the number of cells by columns, so a callback that appended 2 cells instead of 3
    // would shift the cells of all later rows to the left. A path that leaves the callback early
    // must still have appended all its cells.
    StructureRows rows;
    rows.columns = columns;
    rows.cells.reserve(count * size_t(columns));
    for (size_t r = 0; r < count; ++r)
        row(r, rows.cells);
    return rows;
}

const char* mapTypeName(quint16 type)
{
    // These are the type codes of the DEX format's map_list. A code not listed still gets a text,
    // so its row stays in the table with its size and offset. The results are string literals,
    // which callers need not free or copy.
    switch (type) {
    case 0x0000: return "header_item";
    case 0x0001: return "string_id_item";
    case 0x0002: return "type_id_item";
    case 0x0003: return "proto_id_item";
    case 0x0004: return "field_id_item";
    case 0x0005: return "method_id_item";
    case 0x0006: return "class_def_item";
    case 0x0007: return "call_site_id_item";
    case 0x0008: return "method_handle_item";
    case 0x1000: return "map_list";
    case 0x1001: return "type_list";
    case 0x1002: return "annotation_set_ref_list";
    case 0x1003: return "annotation_set_item";
    case 0x2000: return "class_data_item";
    case 0x2001: return "code_item";
    case 0x2002: return "string_data_item";
    case 0x2003: return "debug_info_item";
    case 0x2004: return "annotation_item";
    case 0x2005: return "encoded_array_item";
    case 0x2006: return "annotations_directory_item";
    case 0xF000: return "hiddenapi_class_data_item";
    default: return "Unknown type...";
    }
}

// The verdicts of the integrity checks and the name of the endian tag.
struct HeaderNotes {
    QString adler;
    QString sha;
    QString endian;
};

HeaderNotes headerNotes(const SessionDex& dex)
{
    const HeaderItem& h = dex.model().header;
    const uint32_t computedAdler32 = dex.file->loaded.computedAdler32;
    const std::array<uint8_t, 20>& computedSha1 = dex.file->loaded.computedSha1;
    HeaderNotes notes;
    // The stored checksum is compared with the one computed for the loaded file; on a mismatch the
    // note carries the computed value, while the row's value column keeps the stored one.
    notes.adler = h.checksum == computedAdler32
        ? QStringLiteral("Adler32 checksum is ok!")
        : QStringLiteral("Not valid! Calculated adler32 checksum is: 0x%1").arg(computedAdler32, 0, 16).toUpper();
    const QByteArray sha1(reinterpret_cast<const char*>(computedSha1.data()), qsizetype(computedSha1.size()));
    notes.sha = h.signature == computedSha1
        ? QStringLiteral("Sha1 checksum is ok!")
        : QStringLiteral("Not valid! Calculated Sha1 hash: 0x%1").arg(QString::fromLatin1(sha1.toHex())).toUpper();
    // The first two values are the DEX format's constant and the same bytes in reverse order. For
    // other tags, mid(2) drops the prefix that hex8 adds, since the message already ends in one:
    // 0xAB gives "Unknown value: 0x000000AB".
    if (h.endian_tag == 0x12345678)
        notes.endian = QStringLiteral("ENDIAN_CONSTANT");
    else if (h.endian_tag == 0x78563412)
        notes.endian = QStringLiteral("REVERSE_ENDIAN_CONSTANT");
    else
        notes.endian = QStringLiteral("Unknown value: 0x") + hex8(h.endian_tag).mid(2);
    return notes;
}

// One row per header_item field: its name, its value and, for the checksum,
// the signature and the endian tag, a note.
StructureRows headerRows(const SessionDex& dex)
{
    const HeaderItem& h = dex.model().header;
    const HeaderNotes notes = headerNotes(dex);
    const QByteArray magic(reinterpret_cast<const char*>(h.magic.data()), qsizetype(h.magic.size()));
    const QByteArray signature(reinterpret_cast<const char*>(h.signature.data()), qsizetype(h.signature.size()));
    // The magic of a DEX file ends in a zero byte, which would otherwise become part of the shown
    // text. Without a zero byte indexOf gives -1, and all the bytes are shown.
    const qsizetype magicEnd = magic.indexOf('\0');
    struct Row {
        const char* field;
        QString value;
        QString note;
    };
    // The order here is the order of the rows on screen, as the header table is not sortable.
    const Row fields[] = {
        {"magic", QString::fromUtf8(magicEnd < 0 ? magic : magic.left(magicEnd)), {}},
        {"checksum", hex8(h.checksum), notes.adler},
        {"signature", QString::fromLatin1(signature.toHex().toUpper()), notes.sha},
        {"file_size", hex8(h.file_size), {}},
        {"header_size", hex8(h.header_size), {}},
        {"endian_tag", hex8(h.endian_tag), notes.endian},
        {"link_size", hex8(h.link_size), {}},
        {"link_off", hex8(h.link_off), {}},
        {"map_off", hex8(h.map_off), {}},
        {"string_ids_size", hex8(h.string_ids_size), {}},
        {"string_ids_off", hex8(h.string_ids_off), {}},
        {"type_ids_size", hex8(h.type_ids_size), {}},
        {"type_ids_off", hex8(h.type_ids_off), {}},
        {"proto_ids_size", hex8(h.proto_ids_size), {}},
        {"proto_ids_off", hex8(h.proto_ids_off), {}},
        {"field_ids_size", hex8(h.field_ids_size), {}},
        {"field_ids_off", hex8(h.field_ids_off), {}},
        {"method_ids_size", hex8(h.method_ids_size), {}},
        {"method_ids_off", hex8(h.method_ids_off), {}},
        {"class_defs_size", hex8(h.class_defs_size), {}},
        {"class_defs_off", hex8(h.class_defs_off), {}},
        {"data_size", hex8(h.data_size), {}},
        {"data_off", hex8(h.data_off), {}},
    };
    return makeRows(3, std::size(fields), [&](size_t r, std::vector<QString>& cells) {
        cells.push_back(QLatin1String(fields[r].field));
        cells.push_back(fields[r].value);
        cells.push_back(fields[r].note);  // null where there is no note
    });
}

StructureRows mapListRows(const SessionDex& dex)
{
    // Items keep the order they have in the file's map; this table is not sortable either.
    const MapList& mapList = dex.model().mapList;
    return makeRows(3, mapList.items.size(), [&](size_t r, std::vector<QString>& cells) {
        const MapItem& item = mapList.items[r];
        cells.push_back(QLatin1String(mapTypeName(item.type)));
        cells.push_back(hex8(item.size));
        cells.push_back(hex8(item.offset));
    });
}

// Strings show escaped as listings write them, so every string keeps to one row.
StructureRows stringRows(const SessionDex& dex)
{
    const DexModel& m = dex.model();
    // The header's count and the number of entries held can differ, so the smaller one is used: a
    // header that claims 500 strings with 300 held gives 300 rows, and m.strings[r] stays in
    // range. Row r must stay string r, with none skipped or reordered, because rowsAre takes a
    // row's number as its id. The type, field and method tables keep the same rule.
    return makeRows(3, std::min<size_t>(m.header.string_ids_size, m.strings.size()),
                    [&](size_t r, std::vector<QString>& cells) {
                        const StringEntry& s = m.strings[r];
                        cells.push_back(hex8(s.string_data_off));
                        cells.push_back(hex8(s.length));
                        cells.push_back(ShownText(s.data));
                    });
}

StructureRows typeRows(const SessionDex& dex)
{
    const DexModel& m = dex.model();
    return makeRows(3, std::min<size_t>(m.header.type_ids_size, m.types.size()),
                    [&](size_t r, std::vector<QString>& cells) {
                        const TypeEntry& t = m.types[r];
                        cells.push_back(hex8(t.descriptor_idx));
                        // The descriptor is read straight from the string table, while the next
                        // column takes the type's name from dex.names by the type's own index.
                        cells.push_back(textAt(m.strings, t.descriptor_idx, &StringEntry::data));
                        cells.push_back(TypeName(dex.names, uint32_t(r)));
                    });
}

StructureRows protoRows(const SessionDex& dex)
{
    const DexModel& m = dex.model();
    return makeRows(4, std::min<size_t>(m.header.proto_ids_size, m.protos.size()),
                    [&](size_t r, std::vector<QString>& cells) {
                        const ProtoEntry& p = m.protos[r];
                        cells.push_back(hex8(p.shorty_idx));
                        cells.push_back(hex8(p.return_type_idx));
                        cells.push_back(hex8(p.parameterCount));
                        const std::string* parameters = dex.names.ParameterTypes(uint32_t(r));
                        // A prototype without parameters gets a null cell, not an empty text, so
                        // sorting by this column puts it last in either order.
                        cells.push_back(p.parameterCount != 0 && parameters ? text(*parameters) : QString());
                    });
}

StructureRows fieldRows(const SessionDex& dex)
{
    const DexModel& m = dex.model();
    return makeRows(3, std::min<size_t>(m.header.field_ids_size, m.fields.size()),
                    [&](size_t r, std::vector<QString>& cells) {
                        const FieldEntry& f = m.fields[r];
                        cells.push_back(hex8(f.class_idx));
                        cells.push_back(hex8(f.type_idx));
                        const std::string* name = dex.names.FieldName(uint32_t(r));
                        // FieldName returns a pointer, and null means there is no name to show;
                        // the cell then reports the name_idx that led nowhere. Class and type stay
                        // plain index numbers in this table.
                        cells.push_back(name ? ShownText(*name) : badIndex(f.name_idx));
                    });
}

// The defining class by name, the method's name, and "<return> <name>(<parameters>)".
StructureRows methodRows(const SessionDex& dex)
{
    const DexModel& m = dex.model();
    return makeRows(3, std::min<size_t>(m.header.method_ids_size, m.methods.size()),
                    [&](size_t r, std::vector<QString>& cells) {
                        const MethodEntry& method = m.methods[r];
                        const std::string* told = dex.names.MethodName(uint32_t(r));
                        // Made once and used twice, in the name column and inside the prototype,
                        // so both show the same text even when the name index is bad.
                        const QString name = told ? ShownText(*told) : badIndex(method.name_idx);
                        cells.push_back(typeName(dex.names, method.class_idx));
                        cells.push_back(name);
                        // Tested before m.protos is indexed below. Two cells are in place by now,
                        // so the bad index text is the third and last, and the early return leaves
                        // the row complete.
                        if (method.proto_idx >= m.protos.size()) {
                            cells.push_back(badIndex(method.proto_idx));
                            return;
                        }
                        const std::string* parameters = dex.names.ParameterTypes(method.proto_idx);
                        // A method named run that returns void and has no parameters reads "void
                        // run()". The parentheses stay when ParameterTypes gives null.
                        cells.push_back(typeName(dex.names, m.protos[method.proto_idx].return_type_idx)
                                        + QLatin1Char(' ') + name + QLatin1Char('(')
                                        + (parameters ? text(*parameters) : QString()) + QLatin1Char(')'));
                    });
}

// The dialog goes unused here, but the finish functions share one signature so that StructureTable
// can hold a pointer to any of them.
void finishHeader(QDialog&, QTableView& table)
{
    table.setShowGrid(true);
    table.setGridStyle(Qt::SolidLine);
    table.setFrameShape(QFrame::Box);
    table.setFrameShadow(QFrame::Sunken);
    table.setWordWrap(false);
    table.setCornerButtonEnabled(false);
    // The column titles stay in the model but are not shown.
    table.horizontalHeader()->setVisible(false);
    // A stretched last section would ignore the width of its text, which fitColumnsToText asks for
    // in this table.
    table.horizontalHeader()->setStretchLastSection(false);
}

void finishMapList(QDialog&, QTableView& table)
{
    table.setFrameShape(QFrame::Panel);
    table.setFrameShadow(QFrame::Sunken);
}

void finishStrings(QDialog& dialog, QTableView& table)
{
    dialog.setWindowIcon(QIcon(QStringLiteral(":/resources/sii.ico")));
    QSizePolicy upper(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // A stretch factor counts only against other widgets in the same layout, such as the second
    // table that searchesUsages brings to this dialog.
    upper.setVerticalStretch(8);
    table.setSizePolicy(upper);
    table.setCornerButtonEnabled(false);
    table.horizontalHeader()->setSortIndicatorShown(true);
    // Rows cannot be made lower than 16 pixels.
    table.verticalHeader()->setMinimumSectionSize(16);
}

// Stands in for tables that need no changes, so that no entry has a null finish and callers need
// not test for one.
void finishPlain(QDialog&, QTableView&) {}

void finishMethods(QDialog& dialog, QTableView& table)
{
    QFont font(QStringLiteral("Verdana"), 10);
    dialog.setFont(font);
    table.setFocusPolicy(Qt::WheelFocus);
    table.setAutoScroll(false);
    // Without automatic scrolling, selecting a row out of view scrolls it in here, with the least scrolling.
    QTableView* view = &table;
    // The table must have its model before this runs, because a view without one has no selection
    // model to connect to. Setting another model later gives the view a new selection model, and
    // this connection would not follow it. With the table as context object, the connection ends
    // when the table is destroyed, so the captured pointer does not outlive it. Clearing the
    // selection emits the signal too, which is why the current index is tested.
    QObject::connect(table.selectionModel(), &QItemSelectionModel::selectionChanged, &table, [view] {
        if (view->currentIndex().isValid())
            view->scrollTo(view->currentIndex(), QAbstractItemView::EnsureVisible);
    });
}

QStringList titles(std::initializer_list<const char*> names)
{
    QStringList list;
    // Decoded as UTF-8 because one title holds a degree sign, which takes two bytes there and
    // would come out as two characters if read as Latin-1.
    for (const char* name : names)
        list << QString::fromUtf8(name);
    return list;
}

} // namespace

const StructureTable& StructureTableFor(StructureTableId id)
{
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference. The entries must stand in the order of StructureTableId, since the id is the
    // array index: StringIds is 2 and gives the third entry, "sdiDialog". A new table needs its
    // entry, its enumerator and its place in kStructureTables at the same position.
    static const StructureTable tables[] = {
        {"hiDialog", "hiTW", "header_item", {732, 229}, kDarkSheet, true, titles({"Field", "Value", "Note"}),
         false, true, false, finishHeader, headerRows, std::nullopt},
        {"mlDialog", "mlTW", "map_list", {434, 330}, nullptr, false,
         titles({"Type", "Number of items", "Offset"}), false, true, false, finishMapList, mapListRows, std::nullopt},
        {"sdiDialog", "sdiTW", "Strings list", {680, 349}, nullptr, false, titles({"Offset", "Size", "String"}),
         true, false, true, finishStrings, stringRows, TargetKind::String},
        {"tiiDialog", "tiiTW", "type_id_item", {661, 302}, nullptr, false, titles({"Index", "Type", "Meaning"}),
         true, false, false, finishPlain, typeRows, TargetKind::Type},
        {"piiDialog", "piiTW", "proto_id_item", {677, 283}, "", false,
         titles({"Shorty list", "Return type", "N\u00b0 parameters", "Parameters"}), true, false, false,
         finishPlain, protoRows, std::nullopt},
        {"fiiDialog", "fiiTW", "field_id_item", {443, 297}, kDarkSheet, false,
         titles({"class_idx", "type_idx", "name_idx"}), true, false, false, finishPlain, fieldRows, TargetKind::Field},
        {"miiDialog", "miiTW", "method_id_item", {785, 300}, nullptr, false,
         titles({"class_idx", "name_idx", "Prototype"}), true, false, false, finishMethods, methodRows,
         TargetKind::Method},
    };
    // No range check: id must be one of the enumerators.
    return tables[int(id)];
}

} // namespace corvane
