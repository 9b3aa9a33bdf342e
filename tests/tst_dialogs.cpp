/*
 * Drives the main window through its actions, clicks and keys, and checks the dialogs that show
 * the tables of a dex file. Each test gets a new window and temporary folder, puts a fixture or an
 * altered copy there, loads it with OpenFile and then triggers an action. The dialog's table is
 * read back as text and compared with literals, with the window's DexModel or with the listing
 * written beside the opened file. No dialog exists until a file has loaded, and sortable tables
 * start in descending order, so their rows are looked up by content, not by table index.
 */
#include "TestSupport.h"

#include "dex/DexModel.h"
#include "gui/ListingModel.h"
#include "gui/MainWindow.h"
#include "gui/NavigationHistory.h"
#include "gui/StructureDialog.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QAction>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QTableView>

using namespace testsupport;

namespace {

// CORVANE_FIXTURES has to expand to a string literal, because it is joined to the rest of the path
// at compile time.
const QString kStringsDex = QStringLiteral(CORVANE_FIXTURES "/strings/strings.dex");

using corvane::StructureDialog;
using corvane::StructureTableId;

// A column as the table shows it, in its current order.
QStringList column(const QTableView* table, int c)
{
    // The list is a snapshot. A later sort or refill does not change it, so a test has to call
    // column() again after either.
    QStringList out;
    for (int r = 0; r < table->model()->rowCount(); ++r)
        out << table->model()->index(r, c).data().toString();
    return out;
}

// A cell as the table shows it; null when the cell is empty.
QString cell(const QTableView* table, int r, int c)
{
    // Keeping null apart from an empty text lets tests use isNull() to assert that the model gave
    // no value for a cell.
    const QVariant value = table->model()->index(r, c).data();
    return value.isValid() ? value.toString() : QString();
}

// Counts the rows of the model, including those scrolled out of view.
int rows(const QTableView* table) { return table->model()->rowCount(); }

// Formats a number the way the index and checksum cells do: eight upper-case digits after a
// lower-case 0x. The calls on the number run before the concatenation, so the prefix escapes
// toUpper(): 0x19C8 becomes 0x000019C8.
QString hex8(quint32 value)
{
    return "0x" + QString::number(value, 16).rightJustified(8, '0').toUpper();
}

// Reads the titles from the model, not from the header view, so it also works for the header_item
// table, whose horizontal header is hidden.
QStringList titles(const QTableView* table)
{
    QStringList out;
    for (int c = 0; c < table->model()->columnCount(); ++c)
        out << table->model()->headerData(c, Qt::Horizontal).toString();
    return out;
}

} // namespace

// Qt Test runs the private slots in declaration order and takes the rows for a test from the slot
// of the same name ending in _data. init() and cleanup() run around each data row too, so no
// window or file carries over from one row to the next.
class tst_Dialogs : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void nothingBeforeAFileIsLoaded();
    void frames_data();
    void frames();
    void headerRowsAndVerdicts();
    void headerVerdictsOnDamagedCopies_data();
    void headerVerdictsOnDamagedCopies();
    void mapList();
    void typesAndProtos();
    void sortKeepsRowsTogether();
    void fieldsAndMethods();
    void badIndicesShowAPlaceholder();
    void stringsAndUsageSearch();
    void listingLinesLeadToTheirRows_data();
    void listingLinesLeadToTheirRows();
    void dialogsFollowTheNewFile();
    void showingAgainRaisesTheSameDialog();
    void altEClosesEverything();

private:
    // Puts a fixture into the temporary folder and returns the path of the copy. Opening a file
    // writes an ulk folder beside it, so fixtures are opened as copies to keep the source tree
    // unchanged. An empty name keeps the file name of the source.
    QString copy(const QString& from, const QString& name = QString())
    {
        const QString path = dir->filePath(name.isEmpty() ? QFileInfo(from).fileName() : name);
        // QFile::copy does not overwrite, so an earlier copy of the same name has to go first.
        QFile::remove(path);
        QFile::copy(from, path);
        // QFile::copy carries over the permissions of the source. A read-only fixture would
        // otherwise leave a read-only copy.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        return path;
    }
    // Triggers the table's action; the dialog, when there is one.
    StructureDialog* open(StructureTableId id)
    {
        // Indexed by the numeric value of the id, so the names must stay in the order of the
        // StructureTableId enumerators. Otherwise one table's action would be triggered and
        // another table's dialog returned.
        static const char* const actions[] = {"actionHeader_item", "actionMap_list", "actionString_id_item",
                                              "actionType_id_item", "actionProto_id_item", "actionField_id_item",
                                              "actionMethod_id_item"};
        window->findChild<QAction*>(QLatin1String(actions[int(id)]))->trigger();
        return window->structureDialog(id);
    }
    // Needs a loaded file: without one open() returns null, which is dereferenced here.
    QTableView* openTable(StructureTableId id) { return open(id)->table(); }
    // The row of the strings table that shows text; -1 when none does.
    static int stringRow(const QTableView* strings, const QString& text)
    {
        // Compares the String column as displayed, so a line feed in the searched text must be
        // written as backslash and n. The row found holds only until the table is sorted or
        // refilled.
        for (int r = 0; r < rows(strings); ++r)
            if (cell(strings, r, 2) == text)
                return r;
        return -1;
    }
    // Declared before the window so that it is also destroyed after it, in the same order as
    // cleanup() uses.
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<Corvane> window;
};

void tst_Dialogs::init()
{
    dir = std::make_unique<QTemporaryDir>();
    window = std::make_unique<Corvane>();
    window->show();
    // Geometry, scrolling and mouse events in the tests depend on a window that is really on
    // screen, so each test waits for that.
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

void tst_Dialogs::cleanup()
{
    // The window goes first because it may still refer to files in the folder, which QTemporaryDir
    // deletes when it is destroyed.
    window.reset();
    dir.reset();
}

void tst_Dialogs::nothingBeforeAFileIsLoaded()
{
    for (const char* action : {"actionHeader_item", "actionMap_list", "actionString_id_item", "actionType_id_item",
                               "actionProto_id_item", "actionField_id_item", "actionMethod_id_item"})
        window->findChild<QAction*>(QLatin1String(action))->trigger();
    // Dialogs are children of the window, so an empty result shows that none of the triggers
    // created one. The info view must stay silent as well.
    QVERIFY(window->findChildren<QDialog*>().isEmpty());
    QVERIFY(window->findChild<QPlainTextEdit*>("infoView")->toPlainText().isEmpty());
    // A failed open does not make them available.
    writeAll(dir->filePath("empty.dex"), QByteArray());
    // A file of zero bytes makes OpenFile return false, and the Header action still yields no
    // dialog.
    QVERIFY(!window->OpenFile(dir->filePath("empty.dex")));
    QVERIFY(!open(StructureTableId::Header));
    // The same window then loads a good file, which shows that the failed attempt does not keep
    // the dialogs locked.
    QVERIFY(window->OpenFile(copy(realFixture("settings-classes4.dex"))));
    QVERIFY(open(StructureTableId::Header));
    QVERIFY(window->findChild<QDialog*>("hiDialog"));
}

// One row per dialog, with its object names, title, size, columns and style. The object names are
// what findChild looks for, so renaming a widget means changing its row here.
void tst_Dialogs::frames_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<bool>("sortable");
    QTest::addColumn<QString>("styleSheet");

    // Only the header and field dialogs carry this sheet themselves. The other rows expect an
    // empty dialog sheet, while the table inside has its own colours in all of them.
    const QString s1 = "color: rgb(207, 191, 173);\nbackground-color: rgb(31, 31, 39);";
    QTest::newRow("header") << "actionHeader_item" << "hiDialog" << "header_item" << QSize(732, 229) << "hiTW"
                            << QStringList{"Field", "Value", "Note"} << false << s1;
    QTest::newRow("map") << "actionMap_list" << "mlDialog" << "map_list" << QSize(434, 330) << "mlTW"
                         << QStringList{"Type", "Number of items", "Offset"} << false << "";
    QTest::newRow("strings") << "actionString_id_item" << "sdiDialog" << "Strings list" << QSize(680, 349) << "sdiTW"
                             << QStringList{"Offset", "Size", "String"} << true << "";
    QTest::newRow("types") << "actionType_id_item" << "tiiDialog" << "type_id_item" << QSize(661, 302) << "tiiTW"
                           << QStringList{"Index", "Type", "Meaning"} << true << "";
    // The escape is the degree sign. It needs QStringLiteral, while the plain ASCII titles convert
    // from ordinary literals.
    QTest::newRow("protos") << "actionProto_id_item" << "piiDialog" << "proto_id_item" << QSize(677, 283) << "piiTW"
                            << QStringList{"Shorty list", "Return type", QStringLiteral("N\u00b0 parameters"),
                                           "Parameters"}
                            << true << "";
    QTest::newRow("fields") << "actionField_id_item" << "fiiDialog" << "field_id_item" << QSize(443, 297) << "fiiTW"
                            << QStringList{"class_idx", "type_idx", "name_idx"} << true << s1;
    QTest::newRow("methods") << "actionMethod_id_item" << "miiDialog" << "method_id_item" << QSize(785, 300)
                             << "miiTW" << QStringList{"class_idx", "name_idx", "Prototype"} << true << "";
}

// Checks the look and initial state of one dialog per data row. The common expectations come
// first, then those that depend on whether the table sorts, then the extras of single dialogs.
void tst_Dialogs::frames()
{
    QFETCH(QString, action);
    QFETCH(QString, name);
    QFETCH(QString, title);
    QFETCH(QSize, size);
    QFETCH(QString, table);
    QFETCH(QStringList, columns);
    QFETCH(bool, sortable);
    QFETCH(QString, styleSheet);

    QVERIFY(window->OpenFile(copy(realFixture("settings-classes4.dex"))));
    window->findChild<QAction*>(action)->trigger();
    auto* dialog = window->findChild<QDialog*>(name);
    QVERIFY(dialog);
    QCOMPARE(dialog->parentWidget(), window.get());
    QCOMPARE(dialog->windowTitle(), title);
    QCOMPARE(dialog->size(), size);
    QCOMPARE(dialog->styleSheet(), styleSheet);
    QVERIFY(dialog->isVisible());
    // Not modal, so the listing and the other dialogs stay usable while this one is open.
    QVERIFY(!dialog->isModal());
    QVERIFY(!(dialog->windowFlags() & Qt::WindowContextHelpButtonHint));

    auto* tw = dialog->findChild<QTableView*>(table);
    QVERIFY(tw);
    QCOMPARE(titles(tw), columns);
    QCOMPARE(tw->isSortingEnabled(), sortable);
    QCOMPARE(tw->font().family(), QStringLiteral("Verdana"));
    QCOMPARE(tw->font().pointSize(), 9);
    // The title font is supplied by the model through FontRole, so it is asked for there and not
    // from the header widget.
    const QFont titleFont = tw->model()->headerData(0, Qt::Horizontal, Qt::FontRole).value<QFont>();
    QVERIFY(titleFont.bold());
    QCOMPARE(titleFont.pointSize(), 10);
    QCOMPARE(tw->styleSheet(), QStringLiteral("color: rgb(207, 191, 173);\nbackground-color: rgb(31, 31, 39);\n"
                                              "selection-background-color: rgb(207,191,173);\nselection-color: rgb(0, "
                                              "0, 0);"));
    QCOMPARE(tw->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(tw->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(tw->selectionMode(), QAbstractItemView::SingleSelection);
    QVERIFY(tw->verticalHeader()->isHidden());
    QCOMPARE(tw->verticalHeader()->defaultSectionSize(), 16);
    // Only the header_item table draws grid lines.
    QCOMPARE(tw->showGrid(), table == "hiTW");
    // A sortable table opens sorted by its first column, largest first. The order is checked on
    // the displayed text. For fixed-width hex this equals numeric order: 0x0000000A sorts after
    // 0x00000009, which unpadded decimal 10 and 9 would not do.
    if (sortable) {
        QCOMPARE(tw->horizontalHeader()->sortIndicatorSection(), 0);
        QCOMPARE(tw->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
        const QStringList first = column(tw, 0);
        QStringList sorted = first;
        std::sort(sorted.begin(), sorted.end(), std::greater<QString>());
        QCOMPARE(first, sorted);
    }
    if (name == "hiDialog")
        QVERIFY(tw->horizontalHeader()->isHidden());
    if (name == "sdiDialog") {
        QCOMPARE(dialog->findChild<QSplitter*>("splitter")->orientation(), Qt::Vertical);
        QVERIFY(dialog->findChild<QTableView*>("sdi_SearchList"));
        QVERIFY(!dialog->windowIcon().isNull());
    }
    if (name == "miiDialog")
        QCOMPARE(dialog->font().pointSize(), 10);
}

// Checks the header table on an undamaged file, where both stored checksums match the computed
// ones. The rows follow the field order of the header, so fixed row numbers can be used: 1 is the
// checksum, 2 the signature, 5 the endian tag.
void tst_Dialogs::headerRowsAndVerdicts()
{
    QVERIFY(window->OpenFile(copy(realFixture("settings-classes4.dex"))));
    const corvane::HeaderItem& h = window->dexModel().header;
    auto* tw = openTable(StructureTableId::Header);
    QCOMPARE(rows(tw), 23);
    QCOMPARE(column(tw, 0),
             (QStringList{"magic", "checksum", "signature", "file_size", "header_size", "endian_tag", "link_size",
                          "link_off", "map_off", "string_ids_size", "string_ids_off", "type_ids_size",
                          "type_ids_off", "proto_ids_size", "proto_ids_off", "field_ids_size", "field_ids_off",
                          "method_ids_size", "method_ids_off", "class_defs_size", "class_defs_off", "data_size",
                          "data_off"}));
    QCOMPARE(cell(tw, 0, 1), QStringLiteral("dex\n038"));
    QCOMPARE(cell(tw, 1, 1), QStringLiteral("0xEA86F95C"));
    // The 20 signature bytes give 40 hex digits, which leaves no room for a 0x prefix.
    QCOMPARE(cell(tw, 2, 1).size(), 40);
    QCOMPARE(cell(tw, 2, 1), QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(h.signature.data()), 20).toHex().toUpper()));
    // 0x19C8 is 6600, the file's length in bytes, and 0x70 in the next row is the header's 112.
    QCOMPARE(cell(tw, 3, 1), QStringLiteral("0x000019C8"));
    QCOMPARE(cell(tw, 4, 1), QStringLiteral("0x00000070"));
    QCOMPARE(cell(tw, 1, 2), QStringLiteral("Adler32 checksum is ok!"));
    QCOMPARE(cell(tw, 2, 2), QStringLiteral("Sha1 checksum is ok!"));
    QCOMPARE(cell(tw, 5, 2), QStringLiteral("ENDIAN_CONSTANT"));
    // A sample of the rows without a verdict. Their Note has to be null, not merely an empty text.
    for (int r : {0, 3, 4, 6, 22})
        QVERIFY(cell(tw, r, 2).isNull());
}

// The expected verdicts are prefixes, so a row can give the full wording or just its start. Only
// the endian text is compared whole.
void tst_Dialogs::headerVerdictsOnDamagedCopies_data()
{
    QTest::addColumn<qsizetype>("offset");
    QTest::addColumn<quint32>("value");
    QTest::addColumn<QString>("adler");
    QTest::addColumn<QString>("sha");
    QTest::addColumn<QString>("endian");
    // Offset 200 lies beyond the 112-byte header, so only the contents change and the endian tag
    // stays valid. The value column is not used for this row.
    QTest::newRow("one byte changed") << qsizetype(200) << 0u << "NOT VALID! CALCULATED ADLER32 CHECKSUM IS: 0X"
                                      << "NOT VALID! CALCULATED SHA1 HASH: 0X" << "ENDIAN_CONSTANT";
    // The endian tag lies in the part of the file that both checksums cover, so changing it spoils
    // these as well.
    QTest::newRow("reverse endian") << qsizetype(kEndianTag) << 0x78563412u << "NOT VALID!" << "NOT VALID!"
                                    << "REVERSE_ENDIAN_CONSTANT";
    QTest::newRow("unknown endian") << qsizetype(kEndianTag) << 0u << "NOT VALID!" << "NOT VALID!"
                                    << "Unknown value: 0x00000000";
}

void tst_Dialogs::headerVerdictsOnDamagedCopies()
{
    QFETCH(qsizetype, offset);
    QFETCH(quint32, value);
    QFETCH(QString, adler);
    QFETCH(QString, sha);
    QFETCH(QString, endian);
    QByteArray bytes = readAll(realFixture("settings-classes4.dex"));
    // Offset 200 selects the flip of a single byte. XOR with a nonzero constant changes the byte
    // whatever it held, whereas writing a fixed value might leave it as it was.
    if (offset == 200)
        bytes[200] = char(bytes[200] ^ 0x5A);
    else
        putU32(bytes, offset, value);
    writeAll(dir->filePath("changed.dex"), bytes);
    // Wrong checksums or an odd endian tag do not stop a file from opening; they only show up as
    // verdicts.
    QVERIFY(window->OpenFile(dir->filePath("changed.dex")));
    auto* tw = openTable(StructureTableId::Header);
    QVERIFY2(cell(tw, 1, 2).startsWith(adler), qPrintable(cell(tw, 1, 2)));
    QVERIFY2(cell(tw, 2, 2).startsWith(sha), qPrintable(cell(tw, 2, 2)));
    QCOMPARE(cell(tw, 5, 2), endian);
    // The Value cells keep the stored values; the verdict names the computed ones in upper case.
    QCOMPARE(cell(tw, 1, 1), QStringLiteral("0xEA86F95C"));
    // The number is not padded, and the 0X placed in front of it in the next check pins its start,
    // so a verdict with leading zeros would fail.
    const QString computed = QString::number(window->adler32(), 16).toUpper();
    QVERIFY(cell(tw, 1, 2).endsWith("0X" + computed));
    QVERIFY(cell(tw, 2, 2).endsWith(QString::fromLatin1(window->sha1().toHex().toUpper())));
}

// Patches two map entries to cover a type name that the fixture may lack and a type that has no
// name, then checks the table in file order, as this one does not sort.
void tst_Dialogs::mapList()
{
    QByteArray bytes = readAll(realFixture("settings-classes4.dex"));
    const quint32 mapOff = u32At(bytes, kMapOff);
    const quint32 count = u32At(bytes, mapOff);
    // The map starts with a 32-bit count, followed by 12-byte items that begin with a 16-bit type.
    // With a count of 3, the last type sits at mapOff + 4 + 12 * 2, that is mapOff + 28.
    putU16(bytes, mapOff + 4 + 12 * (count - 1), 0x7777);  // the last item: an unknown type
    putU16(bytes, mapOff + 4 + 12 * (count - 2), 0x0007);
    writeAll(dir->filePath("map.dex"), bytes);
    QVERIFY(window->OpenFile(dir->filePath("map.dex")));
    auto* tw = openTable(StructureTableId::MapList);
    QCOMPARE(rows(tw), int(count));
    QCOMPARE(cell(tw, 0, 0), QStringLiteral("header_item"));
    QCOMPARE(cell(tw, 0, 1), QStringLiteral("0x00000001"));
    QCOMPARE(cell(tw, 0, 2), QStringLiteral("0x00000000"));
    QCOMPARE(cell(tw, 1, 0), QStringLiteral("string_id_item"));
    QCOMPARE(cell(tw, int(count) - 2, 0), QStringLiteral("call_site_id_item"));
    QCOMPARE(cell(tw, int(count) - 1, 0), QStringLiteral("Unknown type..."));
    // An unknown type affects only the name; the item's count is still shown.
    QVERIFY(cell(tw, int(count) - 1, 1).startsWith("0x"));
    // Columns as wide as their widest cell.
    int widest = 0;
    for (const QString& text : column(tw, 0))
        widest = std::max(widest, tw->fontMetrics().horizontalAdvance(text));
    // Measured with the table's own font, since another font would give different widths.
    QVERIFY(tw->columnWidth(0) >= widest);
}

void tst_Dialogs::typesAndProtos()
{
    QVERIFY(window->OpenFile(copy(realFixture("settings-classes4.dex"))));
    const corvane::DexModel& m = window->dexModel();
    auto* types = openTable(StructureTableId::TypeIds);
    QCOMPARE(rows(types), int(m.types.size()));
    // Keyed by type descriptor because the table opens in descending order, so a row number is not
    // a type index.
    QHash<QString, QString> meaning;
    for (int r = 0; r < rows(types); ++r)
        meaning.insert(cell(types, r, 1), cell(types, r, 2));
    QCOMPARE(meaning.value("I"), QStringLiteral("int"));
    QCOMPARE(meaning.value("V"), QStringLiteral("void"));
    QCOMPARE(meaning.value("Ljava/lang/String;"), QStringLiteral("java.lang.String"));
    QCOMPARE(meaning.value("[Ljava/lang/Object;"), QStringLiteral("Array of java.lang.Object"));

    auto* protos = openTable(StructureTableId::ProtoIds);
    QCOMPARE(rows(protos), int(m.protos.size()));
    // The checks in the loop apply only to rows with these counts. The flags make the test fail if
    // the fixture has no such prototype, instead of passing without having checked anything.
    bool sawEmpty = false, sawTwo = false;
    for (int r = 0; r < rows(protos); ++r) {
        const QString count = cell(protos, r, 2);
        if (count == "0x00000000") {
            sawEmpty = true;
            // Without parameters the cell is null; with two, their names are separated by a comma
            // and a blank.
            QVERIFY(cell(protos, r, 3).isNull());
        }
        if (count == "0x00000002") {
            sawTwo = true;
            QVERIFY(cell(protos, r, 3).contains(", "));
        }
    }
    QVERIFY(sawEmpty && sawTwo);
}

// Guards against a sort that moves one column without the others. Each displayed row must still
// match a field of the model, both in the initial order and after a click has reversed it.
void tst_Dialogs::sortKeepsRowsTogether()
{
    QVERIFY(window->OpenFile(copy(realFixture("settings-classes4.dex"))));
    const corvane::DexModel& m = window->dexModel();
    auto* fields = openTable(StructureTableId::FieldIds);
    // QVERIFY2 expands to a plain return on failure, so this lambda must not return a value.
    const auto checkRows = [&] {
        for (int r = 0; r < rows(fields); ++r) {
            // Find the field of this name and compare its indices.
            bool found = false;
            for (const corvane::FieldEntry& f : m.fields) {
                // All three cells have to come from the same field. The name alone would not do,
                // as different classes can have fields of equal name.
                if (QString::fromStdString(m.strings[f.name_idx].data) == cell(fields, r, 2)
                    && cell(fields, r, 0) == hex8(f.class_idx) && cell(fields, r, 1) == hex8(f.type_idx))
                    found = true;
            }
            QVERIFY2(found, qPrintable(cell(fields, r, 2)));
        }
    };
    checkRows();
    QStringList first = column(fields, 0);
    // Ascending when read backwards means descending from the top; equal class indices are
    // allowed.
    QVERIFY(std::is_sorted(first.rbegin(), first.rend()));
    // One click on the first title: ascending.
    QTest::mouseClick(fields->horizontalHeader()->viewport(), Qt::LeftButton, {},
                      QPoint(fields->horizontalHeader()->sectionPosition(0) + 5, 5));
    // The earlier list still holds the old order, so the column is read again after the click.
    first = column(fields, 0);
    QCOMPARE(fields->horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);
    QVERIFY(std::is_sorted(first.begin(), first.end()));
    checkRows();
}

void tst_Dialogs::fieldsAndMethods()
{
    QVERIFY(window->OpenFile(copy(realFixture("settings-classes4.dex"))));
    const corvane::DexModel& m = window->dexModel();
    auto* methods = openTable(StructureTableId::MethodIds);
    QCOMPARE(rows(methods), int(m.methods.size()));
    const QStringList prototypes = column(methods, 2);
    // Prototypes read like Java declarations, with the return type, name and parameters, and
    // dotted class names in place of descriptors.
    QVERIFY(prototypes.contains("void <init>(com.google.android.gms.location.FusedLocationProviderClient, "
                                "android.content.Context)"));
    QVERIFY(prototypes.contains("void disable()"));
    // Methods of one class stand together, in method-id order.
    const QStringList classes = column(methods, 0);
    QVERIFY(std::is_sorted(classes.rbegin(), classes.rend()));
    // Selecting a row out of view scrolls it in.
    const QModelIndex last = methods->model()->index(rows(methods) - 1, 0);
    methods->setCurrentIndex(last);
    // Once the last row is current, its lower edge must lie within the viewport.
    QVERIFY(methods->visualRect(last).bottom() <= methods->viewport()->height());

    auto* fields = openTable(StructureTableId::FieldIds);
    QCOMPARE(rows(fields), int(m.fields.size()));
    QVERIFY(column(fields, 2).contains("fusedLocationProviderClient"));
}

// An index beyond its table must not stop the file from opening. The affected cell shows the index
// in a placeholder instead.
void tst_Dialogs::badIndicesShowAPlaceholder()
{
    QByteArray bytes = readAll(realFixture("settings-classes4.dex"));
    const quint32 fieldIds = u32At(bytes, kFieldIdsOff);
    // A field id takes 8 bytes: two 16-bit indices for class and type, then the 32-bit name index
    // at offset 4. A method id has its 16-bit prototype index at offset 2.
    putU32(bytes, fieldIds + 4, 0x00ABCDEF);  // field 0's name_idx
    const quint32 methodIds = u32At(bytes, kMethodIdsOff);
    putU16(bytes, methodIds + 2, 0xFFFF);  // method 0's proto_idx
    writeAll(dir->filePath("bad.dex"), bytes);
    QVERIFY(window->OpenFile(dir->filePath("bad.dex")));
    // The placeholder shows the index in lower case and without padding, so 0x00ABCDEF appears as
    // 0xabcdef. Sorting may have moved the row, so the whole column is searched.
    QVERIFY(column(openTable(StructureTableId::FieldIds), 2).contains("<bad index 0xabcdef>"));
    QVERIFY(column(openTable(StructureTableId::MethodIds), 2).contains("<bad index 0xffff>"));
}

// Compares the two searches of the strings dialog with a plain scan of the listing file that
// opening the dex wrote. Usage search wants the exact string, while text search takes any line
// that contains the trimmed text.
void tst_Dialogs::stringsAndUsageSearch()
{
    QVERIFY(window->OpenFile(copy(kStringsDex)));
    auto* dialog = open(StructureTableId::StringIds);
    QTableView* strings = dialog->table();
    auto* hits = dialog->findChild<QTableView*>("sdi_SearchList");
    const auto rowOf = [&](const QString& text) { return stringRow(strings, text); };
    // Joins each hit as file and line, the same form that linesHolding() builds, so the two lists
    // can be compared directly, order included.
    const auto results = [&] {
        QStringList out;
        for (int r = 0; r < rows(hits); ++r)
            out << cell(hits, r, 0) + ":" + cell(hits, r, 1);
        return out;
    };
    const auto search = [&](const QString& text) {
        const int row = rowOf(text);
        QVERIFY2(row >= 0, qPrintable(text));
        // Emits the view's signal directly, so no mouse position is needed and the row need not be
        // scrolled into view.
        QMetaObject::invokeMethod(strings, "doubleClicked", Q_ARG(QModelIndex, strings->model()->index(row, 2)));
    };
    QVERIFY(rowOf("two\\nlines") >= 0);  // the line feed shows as backslash and n
    // 0x0B is 11, the number of characters in the text.
    QCOMPARE(cell(strings, rowOf("hello world"), 1), QStringLiteral("0x0000000B"));
    // Carriage returns are dropped before splitting, so a list index is the zero-based line number
    // that the results show. A hit in the very first line would read s.Texts.ulk:0.
    const QStringList lines = QString::fromUtf8(readAll(dir->filePath("ulk/s.Texts.ulk"))).remove('\r').split('\n');
    const auto linesHolding = [&](const QString& text) {
        QStringList found;
        for (int k = 0; k < lines.size(); ++k)
            if (lines[k].contains(text))
                found << "s.Texts.ulk:" + QString::number(k);
        return found;
    };

    // A double-click lists the code that uses exactly that string: blanks and case count.
    search("  Hello World  ");
    // The quotes belong to the searched text. They keep the padded string apart from the plain
    // one, which would otherwise match both lines.
    QCOMPARE(results(), linesHolding("\"  Hello World  \""));
    search("Hello World");
    QCOMPARE(results(), linesHolding("\"Hello World\""));
    search("two\\nlines");
    QCOMPARE(results().size(), 1);
    QVERIFY(lines[cell(hits, 0, 1).toInt()].contains("two\\nlines"));
    search(QStringLiteral("Grüße"));
    QCOMPARE(results().size(), 1);

    // The text search finds the lines holding the text, without the blanks around it, whatever the code.
    dialog->SearchText(strings->model()->index(rowOf("  Hello World  "), 0).row());
    // After trimming, the padded string and the plain one match the same text, hence two hits. The
    // lower-case hello world is not among them, because case still counts.
    QCOMPARE(results(), linesHolding("Hello World"));
    QCOMPARE(results().size(), 2);
}

// Both searches fill the same result list, so the navigation test runs once for each.
void tst_Dialogs::listingLinesLeadToTheirRows_data()
{
    QTest::addColumn<QString>("search");
    QTest::newRow("code that uses the string") << "usages";
    QTest::newRow("lines that hold its text") << "text";
}

// Enter or a double-click on a line the strings dialog found goes to that
// row of the listing, as a jump that Back returns from; the line's "Line"
// is the row's index.
void tst_Dialogs::listingLinesLeadToTheirRows()
{
    QFETCH(QString, search);
    QVERIFY(window->OpenFile(copy(kStringsDex)));
    StructureDialog* dialog = open(StructureTableId::StringIds);
    const int row = stringRow(dialog->table(), "Hello World");
    QVERIFY(row >= 0);
    if (search == "usages")
        dialog->SearchUsages(row);
    else
        dialog->SearchText(row);
    auto* lines = dialog->findChild<QTableView*>("sdi_SearchList");
    QVERIFY(rows(lines) >= 1);
    // Builds the current position in the form of a result row: the title of the listing's first
    // column plus .ulk, then the row the window is at.
    const auto shown = [&] {
        return window->listing().headerData(0, Qt::Horizontal).toString() + ".ulk:"
            + QString::number(window->here()->row);
    };
    for (int r = 0; r < rows(lines); ++r) {
        lines->setCurrentIndex(lines->model()->index(r, 0));
        // Enter acts on the current row, which is why it is set just before.
        QTest::keyClick(lines, Qt::Key_Return);
        QCOMPARE(shown(), cell(lines, r, 0) + ":" + cell(lines, r, 1));
    }
    window->Back();
    // Going forward is possible only if Enter recorded its jumps in the history and Back stepped
    // away from one.
    QVERIFY(window->history().canGoForward());
    const QPoint first = lines->visualRect(lines->model()->index(0, 1)).center();
    // The plain click makes this the item last pressed, as in a real double-click, before the
    // double-click follows at the same point.
    QTest::mouseClick(lines->viewport(), Qt::LeftButton, {}, first);
    QTest::mouseDClick(lines->viewport(), Qt::LeftButton, {}, first);
    QCOMPARE(shown(), cell(lines, 0, 0) + ":" + cell(lines, 0, 1));
}

void tst_Dialogs::dialogsFollowTheNewFile()
{
    QVERIFY(window->OpenFile(copy(realFixture("settings-classes4.dex"))));
    auto* header = open(StructureTableId::Header);
    auto* types = open(StructureTableId::TypeIds);
    // Leaves one dialog visible and one hidden, since the two are refreshed at different moments
    // when another file is loaded.
    types->hide();
    QVERIFY(window->OpenFile(copy(realFixture("settings-classes7.dex"))));
    // The open one shows the new file at once.
    QCOMPARE(cell(header->table(), 1, 1), hex8(window->dexModel().header.checksum));
    QCOMPARE(rows(header->table()), 23);
    // The hidden one when it is shown again.
    const int oldTypes = rows(types->table());
    QCOMPARE(open(StructureTableId::TypeIds), types);
    QCOMPARE(rows(types->table()), int(window->dexModel().types.size()));
    QVERIFY(rows(types->table()) != oldTypes);
}

void tst_Dialogs::showingAgainRaisesTheSameDialog()
{
    QVERIFY(window->OpenFile(copy(realFixture("settings-classes4.dex"))));
    auto* first = open(StructureTableId::FieldIds);
    first->hide();
    // Created after hiding and before reopening, so it would record a model reset caused by either
    // the trigger or the show.
    QSignalSpy refills(&first->rows(), &QAbstractItemModel::modelReset);
    auto* again = open(StructureTableId::FieldIds);
    QCOMPARE(again, first);
    QVERIFY(again->isVisible());
    QCOMPARE(refills.count(), 0);  // not rebuilt
    // A second dialog of the same name would appear here even if the window kept returning the
    // first pointer.
    QCOMPARE(window->findChildren<StructureDialog*>("fiiDialog").size(), 1);
}

void tst_Dialogs::altEClosesEverything()
{
    QVERIFY(window->OpenFile(copy(realFixture("settings-classes4.dex"))));
    open(StructureTableId::Header);
    open(StructureTableId::MethodIds);
    // The dialogs were opened last and may hold the focus, while the shortcut needs the main
    // window to be active.
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    // A zero timer fires only once exec() has started its event loop, so the key press arrives
    // while the application is running.
    QTimer::singleShot(0, this, [&] { QTest::keyClick(window.get(), Qt::Key_E, Qt::AltModifier); });
    // Ends the loop with code 1 if the shortcut fails to, so the comparison with 0 fails instead
    // of the test hanging.
    QTimer::singleShot(5000, qApp, [] { QCoreApplication::exit(1); });
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(!window->isVisible());
    window.reset();  // as main does: the dialogs go with the window
    QVERIFY(QApplication::topLevelWidgets().isEmpty() || std::none_of(QApplication::topLevelWidgets().begin(),
                                                                      QApplication::topLevelWidgets().end(),
                                                                      [](QWidget* w) { return qobject_cast<QDialog*>(w); }));
}

// Creates the application object that widgets need, with one instance shared by the whole run.
QTEST_MAIN(tst_Dialogs)
#include "tst_dialogs.moc"
