/*
 * Builds the Qt dialogs that show the header, map and id tables of a DEX file as rows of text. A
 * constructor makes an empty table through makeTable, and a later FillTable call turns the model's
 * entries into cell texts through fillRows, so a dialog can be filled again with other data.
 * Numbers pass through hex8, and indexes into other tables through textAt, which writes a marker
 * when the index is out of range. The strings dialog also searches a folder of listings for a
 * double-clicked string, and finds nothing until setListingFolder has named that folder.
 */
#include "dialogs/StructureDialogs.h"

#include "base/Mutf8.h"
#include "listing/ListingText.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtWidgets/QApplication>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QProgressDialog>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QTableWidget>

namespace {

// Set on a whole dialog, this also reaches its child widgets; kTableSheet goes on single tables
// and adds the selection colours.
const char kDarkSheet[] = "color: rgb(207, 191, 173);\nbackground-color: rgb(31, 31, 39);";
const char kTableSheet[] = "color: rgb(207, 191, 173);\nbackground-color: rgb(31, 31, 39);\n"
                           "selection-background-color: rgb(207,191,173);\nselection-color: rgb(0, 0, 0);";

// "0x" and exactly eight upper-case hex digits.
QString hex8(quint32 value)
{
    // Only the digits are upper-cased, so the prefix stays "0x": 255 becomes "ff", then
    // "000000ff", then "0x000000FF". Table items sort by their text, and the fixed width makes
    // that order the same as the numeric one.
    return QStringLiteral("0x") + QString::number(value, 16).rightJustified(8, QLatin1Char('0')).toUpper();
}

QString badIndex(quint32 value)
{
    // Unlike hex8 this neither pads nor upper-cases: 31 gives "<bad index 0x1f>".
    return QStringLiteral("<bad index 0x%1>").arg(value, 0, 16);
}

QString text(const std::string& bytes) { return corvane::DecodeMutf8(bytes); }

// Looks up one string field of a table entry, the field being chosen by a pointer to member, such
// as &StringEntry::data. Indexes come from the file and may point past the table, so the bound is
// checked before the access and a bad one becomes visible text.
template <typename Entry> QString textAt(const std::vector<Entry>& table, quint32 index, std::string Entry::*field)
{
    return index < table.size() ? text(table[index].*field) : badIndex(index);
}

QFont verdana(int points, bool bold = false)
{
    QFont font(QStringLiteral("Verdana"), points);
    font.setBold(bold);
    return font;
}

// The settings that every structure table shares.
QTableWidget* makeTable(QWidget* parent, const char* objectName, const QStringList& titles)
{
    // The parent owns the table and deletes it with itself, so no dialog has to.
    auto* table = new QTableWidget(parent);
    // QMetaObject::connectSlotsByName finds a table by this name, so it must match the middle part
    // of slot names such as on_sdiTW_cellDoubleClicked.
    table->setObjectName(QLatin1String(objectName));
    table->setFont(verdana(9));
    table->setColumnCount(int(titles.size()));
    for (int c = 0; c < titles.size(); ++c) {
        auto* header = new QTableWidgetItem(titles.at(c));
        header->setFont(verdana(10, true));
        // The table takes ownership of the header item.
        table->setHorizontalHeaderItem(c, header);
    }
    table->setStyleSheet(QLatin1String(kTableSheet));
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    // Together with single selection, a click anywhere selects exactly one whole row.
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->setShowGrid(false);
    table->setWordWrap(true);
    table->verticalHeader()->setVisible(false);
    table->verticalHeader()->setMinimumSectionSize(10);
    table->verticalHeader()->setDefaultSectionSize(16);
    table->verticalHeader()->setHighlightSections(false);
    table->horizontalHeader()->setHighlightSections(false);
    return table;
}

void finishDialog(QDialog* dialog)
{
    // Qt hides a visible window when its flags change, so this belongs in the constructor, before
    // the dialog is shown.
    dialog->setWindowFlags(dialog->windowFlags() & ~Qt::WindowContextHelpButtonHint);
}

// Sortable tables keep the first column in descending order from the start.
void makeSortable(QTableWidget* table)
{
    // The indicator is set first because enabling sorting at once sorts by the indicator's column
    // and order.
    table->horizontalHeader()->setSortIndicator(0, Qt::DescendingOrder);
    table->setSortingEnabled(true);
}

// Fills rows with sorting held off, so each row keeps the cells of one entry;
// the order is applied to whole rows afterwards (stably).
template <typename FillRow> void fillRows(QTableWidget* table, int rows, FillRow fillRow)
{
    // The earlier state is restored at the end, so the same function serves sortable tables and
    // those that must keep the order of filling.
    const bool sorting = table->isSortingEnabled();
    table->setSortingEnabled(false);
    table->clearContents();
    // Going through zero rows drops the old rows entirely before the new count is set.
    table->setRowCount(0);
    table->setRowCount(rows);
    const auto cell = [table](int row, int column, const QString& value) {
        // The table owns the new item. A cell that fillRow never sets has no item at all, so
        // item() returns null there.
        table->setItem(row, column, new QTableWidgetItem(value));
    };
    for (int r = 0; r < rows; ++r)
        fillRow(r, cell);
    // If sorting was on, this sorts the finished rows by the column and order then shown in the
    // header, which may be the user's own choice.
    table->setSortingEnabled(sorting);
}

} // namespace

hiDialog::hiDialog(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("hiDialog"));
    setWindowTitle(tr("header_item"));
    resize(732, 229);
    setStyleSheet(QLatin1String(kDarkSheet));
    auto* layout = new QHBoxLayout(this);
    layout->setObjectName(QStringLiteral("horizontalLayout"));
    // This table is not made sortable, so the header fields stay in the order in which FillTable
    // lists them.
    hiTW = makeTable(this, "hiTW", {tr("Field"), tr("Value"), tr("Note")});
    hiTW->setShowGrid(true);
    hiTW->setGridStyle(Qt::SolidLine);
    hiTW->setFrameShape(QFrame::Box);
    hiTW->setFrameShadow(QFrame::Sunken);
    hiTW->setWordWrap(false);
    hiTW->setCornerButtonEnabled(false);
    hiTW->horizontalHeader()->setVisible(false);
    hiTW->horizontalHeader()->setStretchLastSection(false);
    layout->addWidget(hiTW);
    finishDialog(this);
}

hiDialog::~hiDialog() = default;

// Shows each header field with its value and, for the checksum, signature and endian tag, a
// verdict. Both computed values come from the caller; nothing is hashed here.
void hiDialog::FillTable(const corvane::HeaderItem& h, quint32 computedAdler32, const QByteArray& computedSha1)
{
    const QByteArray magic(reinterpret_cast<const char*>(h.magic.data()), qsizetype(h.magic.size()));
    const QByteArray signature(reinterpret_cast<const char*>(h.signature.data()), qsizetype(h.signature.size()));
    // Only the failing text is upper-cased, and that includes its words as well as the hex digits.
    // The same holds for the SHA-1 note below.
    const QString adlerNote = h.checksum == computedAdler32
        ? tr("Adler32 checksum is ok!")
        : tr("Not valid! Calculated adler32 checksum is: 0x%1").arg(computedAdler32, 0, 16).toUpper();
    // This compares raw bytes, so the caller must pass the binary digest and not its hex text; a
    // different length also counts as a mismatch.
    const QString shaNote = signature == computedSha1
        ? tr("Sha1 checksum is ok!")
        : tr("Not valid! Calculated Sha1 hash: 0x%1").arg(QString::fromLatin1(computedSha1.toHex())).toUpper();
    QString endianNote;
    // The tag is compared as a number already read from the file: 0x78563412 is 0x12345678 with
    // its four bytes reversed.
    if (h.endian_tag == 0x12345678)
        endianNote = QStringLiteral("ENDIAN_CONSTANT");
    else if (h.endian_tag == 0x78563412)
        endianNote = QStringLiteral("REVERSE_ENDIAN_CONSTANT");
    else
        endianNote = QStringLiteral("Unknown value: 0x") + hex8(h.endian_tag).mid(2);

    // The field names are string literals, so the bare pointers stay valid while the rows are
    // copied into the table.
    struct Row {
        const char* field;
        QString value;
        QString note;
    };
    // The magic ends in a zero byte, which must not reach the cell: "dex\n035\0" is cut at
    // position 7. Without a zero byte, all of the bytes are shown.
    const qsizetype magicEnd = magic.indexOf('\0');
    const Row rows[] = {
        {"magic", QString::fromUtf8(magicEnd < 0 ? magic : magic.left(magicEnd)), {}},
        {"checksum", hex8(h.checksum), adlerNote},
        {"signature", QString::fromLatin1(signature.toHex().toUpper()), shaNote},
        {"file_size", hex8(h.file_size), {}},
        {"header_size", hex8(h.header_size), {}},
        {"endian_tag", hex8(h.endian_tag), endianNote},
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
    // The row count comes from the array, so a field added above needs no other change.
    fillRows(hiTW, int(std::size(rows)), [&](int r, auto cell) {
        cell(r, 0, QLatin1String(rows[r].field));
        cell(r, 1, rows[r].value);
        // Rows without a note get no item in the third column.
        if (!rows[r].note.isEmpty())
            cell(r, 2, rows[r].note);
    });
    hiTW->resizeColumnsToContents();
}

mlDialog::mlDialog(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("mlDialog"));
    setWindowTitle(tr("map_list"));
    resize(434, 330);
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    // Not sortable either: the rows keep the order of the map list.
    mlTW = makeTable(this, "mlTW", {tr("Type"), tr("Number of items"), tr("Offset")});
    mlTW->setFrameShape(QFrame::Panel);
    mlTW->setFrameShadow(QFrame::Sunken);
    layout->addWidget(mlTW);
    finishDialog(this);
}

mlDialog::~mlDialog() = default;

namespace {

// Names a map item by its type code. A code outside the cases gets a fixed text, so the caller
// always has a string to show, but that text does not tell which code it was.
const char* mapTypeName(quint16 type)
{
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

} // namespace

void mlDialog::FillTable(const corvane::MapList& mapList)
{
    // The count is the size of the list itself, so the index below is always in range.
    fillRows(mlTW, int(mapList.items.size()), [&](int r, auto cell) {
        const corvane::MapItem& item = mapList.items[size_t(r)];
        cell(r, 0, QLatin1String(mapTypeName(item.type)));
        cell(r, 1, hex8(item.size));
        cell(r, 2, hex8(item.offset));
    });
    mlTW->resizeColumnsToContents();
}

sdiDialog::sdiDialog(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("sdiDialog"));
    setWindowTitle(tr("Strings list"));
    setWindowIcon(QIcon(QStringLiteral(":/resources/sii.ico")));
    resize(680, 349);
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    // The splitter lets the user divide the height between the strings above and the search hits
    // below.
    splitter = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName(QStringLiteral("splitter"));
    QSizePolicy splitterPolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    splitterPolicy.setVerticalStretch(10);
    splitter->setSizePolicy(splitterPolicy);

    sdiTW = makeTable(splitter, "sdiTW", {tr("Offset"), tr("Size"), tr("String")});
    QSizePolicy upper(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The stretch factors 8 and 2 share spare height between the two tables four to one.
    upper.setVerticalStretch(8);
    sdiTW->setSizePolicy(upper);
    sdiTW->setCornerButtonEnabled(false);
    sdiTW->horizontalHeader()->setSortIndicatorShown(true);
    sdiTW->verticalHeader()->setMinimumSectionSize(16);

    sdi_SearchList = makeTable(splitter, "sdi_SearchList", {tr("File"), tr("Line")});
    QSizePolicy lower(QSizePolicy::Expanding, QSizePolicy::Expanding);
    lower.setVerticalStretch(2);
    sdi_SearchList->setSizePolicy(lower);
    sdi_SearchList->setFont(verdana(8));
    // The header items exist already, since makeTable created one per title; 2 is the number of
    // titles given above. The new font has no point size, so the default replaces the 10 points
    // from makeTable.
    for (int c = 0; c < 2; ++c) {
        QFont bold(QStringLiteral("Verdana"));
        bold.setBold(true);
        sdi_SearchList->horizontalHeaderItem(c)->setFont(bold);
    }
    // This replaces the sheet set by makeTable, and with it the selection colours given there.
    sdi_SearchList->setStyleSheet(QStringLiteral("color: rgb(207, 191, 173);\nalternate-background-color: rgb(31, 35, "
                                                 "39);\nbackground-color: rgb(31, 31, 39);"));
    sdi_SearchList->viewport()->setCursor(Qt::ArrowCursor);
    sdi_SearchList->setWordWrap(false);
    sdi_SearchList->setCornerButtonEnabled(false);
    sdi_SearchList->horizontalHeader()->setSortIndicatorShown(true);
    sdi_SearchList->verticalHeader()->setMinimumSectionSize(16);

    // The order of these calls puts the strings on top and the hits below.
    splitter->addWidget(sdiTW);
    splitter->addWidget(sdi_SearchList);
    layout->addWidget(splitter);
    // Connects on_sdiTW_cellDoubleClicked by name. It must run after the tables have their object
    // names and are children of the dialog, or it finds nothing to connect.
    QMetaObject::connectSlotsByName(this);
    makeSortable(sdiTW);
    finishDialog(this);
}

sdiDialog::~sdiDialog() = default;

void sdiDialog::FillTable(const std::vector<corvane::StringEntry>& strings, uint32_t string_ids_size)
{
    // The count from the header may be larger than the number of strings really read, so the
    // smaller of the two keeps the index in range: 500 declared and 480 read give 480 rows.
    const int rows = int(std::min<size_t>(string_ids_size, strings.size()));
    fillRows(sdiTW, rows, [&](int r, auto cell) {
        const corvane::StringEntry& s = strings[size_t(r)];
        cell(r, 0, hex8(s.string_data_off));
        cell(r, 1, hex8(s.length));
        // A line feed is shown as a backslash and an "n", which keeps the string on one line. The
        // search below takes its text from this cell, so it looks for the escaped form.
        cell(r, 2, text(s.data).replace(QLatin1Char('\n'), QLatin1String("\\n")));
    });
    // Hits of an earlier search belong to the old strings, so they are dropped.
    sdi_SearchList->setRowCount(0);
}

// Searches the listings for the string in the clicked row and lists file and line of each hit. The
// text is read from the cell and not from the model, because after sorting the row number no
// longer tells which entry it shows.
void sdiDialog::on_sdiTW_cellDoubleClicked(int row)
{
    // Old hits go first, so the early return below leaves an empty list and not the result of
    // another string.
    sdi_SearchList->clearContents();
    sdi_SearchList->setRowCount(0);
    const QTableWidgetItem* cell = sdiTW->item(row, 2);
    const QString needle = cell ? cell->text().trimmed() : QString();
    if (listingFolder.isEmpty() || !QDir(listingFolder).exists())
        return;
    // Only files directly in the folder are searched, not those in subfolders, and the hits follow
    // the order in which the directory lists them.
    const QStringList files = QDir(listingFolder).entryList(QDir::Files, QDir::Unsorted);

    // A search over many large listings takes a moment: show progress after half a second.
    QProgressDialog progress(tr("Searching the listings..."), QString(), 0, int(files.size()), this);
    // A modal progress dialog handles pending events inside setValue. Blocking input to this
    // window keeps a second double click from starting another search within this one. The empty
    // button text above means there is no cancel button.
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);

    QList<QPair<QString, int>> hits;
    for (int f = 0; f < files.size(); ++f) {
        QFile file(QDir(listingFolder).filePath(files.at(f)));
        // A file that cannot be opened is searched as empty bytes, and no message is shown.
        const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        // One file can give several hits, each with its own row.
        for (int k : corvane::FindLinesContaining(bytes, needle))
            hits.append({files.at(f), k});
        // Updates at files 0, 32, 64 and so on, since each update also costs a round of event
        // handling.
        if (f % 32 == 0)
            progress.setValue(f);
    }
    // Reaching the maximum makes the dialog reset and close itself.
    progress.setValue(int(files.size()));

    sdi_SearchList->setRowCount(int(hits.size()));
    for (int r = 0; r < hits.size(); ++r) {
        sdi_SearchList->setItem(r, 0, new QTableWidgetItem(hits.at(r).first));
        sdi_SearchList->setItem(r, 1, new QTableWidgetItem(QString::number(hits.at(r).second)));
    }
    sdi_SearchList->scrollToTop();
}

tiiDialog::tiiDialog(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("tiiDialog"));
    setWindowTitle(tr("type_id_item"));
    resize(661, 302);
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    tiiTW = makeTable(this, "tiiTW", {tr("Index"), tr("Type"), tr("Meaning")});
    layout->addWidget(tiiTW);
    makeSortable(tiiTW);
    finishDialog(this);
}

tiiDialog::~tiiDialog() = default;

void tiiDialog::FillTable(const std::vector<corvane::TypeEntry>& types,
                          const std::vector<corvane::StringEntry>& strings, uint32_t type_ids_size)
{
    const int rows = int(std::min<size_t>(type_ids_size, types.size()));
    fillRows(tiiTW, rows, [&](int r, auto cell) {
        const corvane::TypeEntry& t = types[size_t(r)];
        // The first column holds the descriptor's index into the strings, not the position of the
        // type; the second shows the string found there.
        cell(r, 0, hex8(t.descriptor_idx));
        cell(r, 1, textAt(strings, t.descriptor_idx, &corvane::StringEntry::data));
        cell(r, 2, text(t.name));
    });
}

piiDialog::piiDialog(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("piiDialog"));
    setWindowTitle(tr("proto_id_item"));
    resize(677, 283);
    setStyleSheet(QString());
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    piiTW = makeTable(this, "piiTW",
                      {tr("Shorty list"), tr("Return type"), tr("N\u00b0 parameters"), tr("Parameters")});
    layout->addWidget(piiTW);
    makeSortable(piiTW);
    finishDialog(this);
}

piiDialog::~piiDialog() = default;

// Shorty and return type are shown as raw indexes, which is why no string or type table is passed
// in.
void piiDialog::FillTable(const std::vector<corvane::ProtoEntry>& protos, uint32_t proto_ids_size)
{
    const int rows = int(std::min<size_t>(proto_ids_size, protos.size()));
    fillRows(piiTW, rows, [&](int r, auto cell) {
        const corvane::ProtoEntry& p = protos[size_t(r)];
        cell(r, 0, hex8(p.shorty_idx));
        cell(r, 1, hex8(p.return_type_idx));
        cell(r, 2, hex8(p.parameterCount));
        // parameterText may be unset, so it is tested before it is dereferenced; without
        // parameters the cell stays without an item.
        if (p.parameterCount != 0 && p.parameterText)
            cell(r, 3, text(*p.parameterText));
    });
}

fiiDialog::fiiDialog(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("fiiDialog"));
    setWindowTitle(tr("field_id_item"));
    resize(443, 297);
    setStyleSheet(QLatin1String(kDarkSheet));
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    fiiTW = makeTable(this, "fiiTW", {tr("class_idx"), tr("type_idx"), tr("name_idx")});
    layout->addWidget(fiiTW);
    makeSortable(fiiTW);
    finishDialog(this);
}

fiiDialog::~fiiDialog() = default;

void fiiDialog::FillTable(const std::vector<corvane::StringEntry>& strings,
                          const std::vector<corvane::FieldEntry>& fields, uint32_t field_ids_size)
{
    const int rows = int(std::min<size_t>(field_ids_size, fields.size()));
    fillRows(fiiTW, rows, [&](int r, auto cell) {
        const corvane::FieldEntry& f = fields[size_t(r)];
        // Class and type stay raw indexes; only the name is looked up.
        cell(r, 0, hex8(f.class_idx));
        cell(r, 1, hex8(f.type_idx));
        cell(r, 2, textAt(strings, f.name_idx, &corvane::StringEntry::data));
    });
}

miiDialog::miiDialog(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("miiDialog"));
    setWindowTitle(tr("method_id_item"));
    resize(785, 300);
    setFont(verdana(10));
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    miiTW = makeTable(this, "miiTW", {tr("class_idx"), tr("name_idx"), tr("Prototype")});
    miiTW->setFocusPolicy(Qt::WheelFocus);
    // With auto scroll off, bringing the current cell into view is left to
    // on_miiTW_itemSelectionChanged.
    miiTW->setAutoScroll(false);
    layout->addWidget(miiTW);
    // Needs the object name "miiTW" set by makeTable, so it comes after the table is built.
    QMetaObject::connectSlotsByName(this);
    makeSortable(miiTW);
    finishDialog(this);
}

miiDialog::~miiDialog() = default;

void miiDialog::FillTable(const std::vector<corvane::StringEntry>& strings,
                          const std::vector<corvane::MethodEntry>& methods,
                          const std::vector<corvane::ProtoEntry>& protos, const std::vector<corvane::TypeEntry>& types,
                          uint32_t method_ids_size)
{
    const int rows = int(std::min<size_t>(method_ids_size, methods.size()));
    fillRows(miiTW, rows, [&](int r, auto cell) {
        const corvane::MethodEntry& m = methods[size_t(r)];
        // Looked up once and used twice, in its own column and inside the prototype.
        const QString name = textAt(strings, m.name_idx, &corvane::StringEntry::data);
        cell(r, 0, textAt(types, m.class_idx, &corvane::TypeEntry::name));
        cell(r, 1, name);
        QString prototype;
        // Builds the text as return type, name and parameters: "int", "run" and "long" give "int
        // run(long)". A bad return type index shows its marker in place of the type, while a bad
        // proto index replaces the whole text.
        if (m.proto_idx < protos.size()) {
            const corvane::ProtoEntry& p = protos[m.proto_idx];
            prototype = textAt(types, p.return_type_idx, &corvane::TypeEntry::name) + QLatin1Char(' ') + name
                + QLatin1Char('(') + (p.parameterText ? text(*p.parameterText) : QString()) + QLatin1Char(')');
        } else {
            prototype = badIndex(m.proto_idx);
        }
        cell(r, 2, prototype);
    });
}

void miiDialog::on_miiTW_itemSelectionChanged()
{
    // There may be no current item, for example when the table has been emptied. EnsureVisible
    // scrolls only as far as needed.
    if (QTableWidgetItem* current = miiTW->currentItem())
        miiTW->scrollToItem(current, QAbstractItemView::EnsureVisible);
}
