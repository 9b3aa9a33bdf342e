#include "TestSupport.h"

#include "app/Corvane.h"
#include "dex/DexModel.h"
#include "dialogs/StructureDialogs.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QAction>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QTableWidget>

using namespace testsupport;

namespace {

const QString kStringsDex = QStringLiteral(CORVANE_FIXTURES "/strings/strings.dex");

QStringList column(const QTableWidget* table, int c)
{
    QStringList out;
    for (int r = 0; r < table->rowCount(); ++r)
        out << (table->item(r, c) ? table->item(r, c)->text() : QString());
    return out;
}

QString hex8(quint32 value)
{
    return "0x" + QString::number(value, 16).rightJustified(8, '0').toUpper();
}

QStringList titles(const QTableWidget* table)
{
    QStringList out;
    for (int c = 0; c < table->columnCount(); ++c)
        out << table->horizontalHeaderItem(c)->text();
    return out;
}

} // namespace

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
    void dialogsFollowTheNewFile();
    void showingAgainRaisesTheSameDialog();
    void altEClosesEverything();

private:
    QString copy(const QString& from, const QString& name = QString())
    {
        const QString path = dir->filePath(name.isEmpty() ? QFileInfo(from).fileName() : name);
        QFile::remove(path);
        QFile::copy(from, path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        return path;
    }
    template <typename T> T* open(const char* action)
    {
        window->findChild<QAction*>(QLatin1String(action))->trigger();
        return window->findChild<T*>();
    }
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<Corvane> window;
};

void tst_Dialogs::init()
{
    dir = std::make_unique<QTemporaryDir>();
    window = std::make_unique<Corvane>();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

void tst_Dialogs::cleanup()
{
    window.reset();
    dir.reset();
}

void tst_Dialogs::nothingBeforeAFileIsLoaded()
{
    for (const char* action : {"actionHeader_item", "actionMap_list", "actionString_id_item", "actionType_id_item",
                               "actionProto_id_item", "actionField_id_item", "actionMethod_id_item"})
        window->findChild<QAction*>(QLatin1String(action))->trigger();
    QVERIFY(window->findChildren<QDialog*>().isEmpty());
    QVERIFY(window->findChild<QPlainTextEdit*>("infoView")->toPlainText().isEmpty());
    // A failed open does not make them available.
    writeAll(dir->filePath("empty.dex"), QByteArray());
    QVERIFY(!window->OpenFile(dir->filePath("empty.dex")));
    QVERIFY(!open<hiDialog>("actionHeader_item"));
    QVERIFY(window->OpenFile(copy(realFixture("settings-classes4.dex"))));
    QVERIFY(open<hiDialog>("actionHeader_item"));
}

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

    const QString s1 = "color: rgb(207, 191, 173);\nbackground-color: rgb(31, 31, 39);";
    QTest::newRow("header") << "actionHeader_item" << "hiDialog" << "header_item" << QSize(732, 229) << "hiTW"
                            << QStringList{"Field", "Value", "Note"} << false << s1;
    QTest::newRow("map") << "actionMap_list" << "mlDialog" << "map_list" << QSize(434, 330) << "mlTW"
                         << QStringList{"Type", "Number of items", "Offset"} << false << "";
    QTest::newRow("strings") << "actionString_id_item" << "sdiDialog" << "Strings list" << QSize(680, 349) << "sdiTW"
                             << QStringList{"Offset", "Size", "String"} << true << "";
    QTest::newRow("types") << "actionType_id_item" << "tiiDialog" << "type_id_item" << QSize(661, 302) << "tiiTW"
                           << QStringList{"Index", "Type", "Meaning"} << true << "";
    QTest::newRow("protos") << "actionProto_id_item" << "piiDialog" << "proto_id_item" << QSize(677, 283) << "piiTW"
                            << QStringList{"Shorty list", "Return type", QStringLiteral("N\u00b0 parameters"),
                                           "Parameters"}
                            << true << "";
    QTest::newRow("fields") << "actionField_id_item" << "fiiDialog" << "field_id_item" << QSize(443, 297) << "fiiTW"
                            << QStringList{"class_idx", "type_idx", "name_idx"} << true << s1;
    QTest::newRow("methods") << "actionMethod_id_item" << "miiDialog" << "method_id_item" << QSize(785, 300)
                             << "miiTW" << QStringList{"class_idx", "name_idx", "Prototype"} << true << "";
}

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
    QVERIFY(!dialog->isModal());
    QVERIFY(!(dialog->windowFlags() & Qt::WindowContextHelpButtonHint));

    auto* tw = dialog->findChild<QTableWidget*>(table);
    QVERIFY(tw);
    QCOMPARE(titles(tw), columns);
    QCOMPARE(tw->isSortingEnabled(), sortable);
    QCOMPARE(tw->font().family(), QStringLiteral("Verdana"));
    QCOMPARE(tw->font().pointSize(), 9);
    QVERIFY(tw->horizontalHeaderItem(0)->font().bold());
    QCOMPARE(tw->horizontalHeaderItem(0)->font().pointSize(), 10);
    QCOMPARE(tw->styleSheet(), QStringLiteral("color: rgb(207, 191, 173);\nbackground-color: rgb(31, 31, 39);\n"
                                              "selection-background-color: rgb(207,191,173);\nselection-color: rgb(0, "
                                              "0, 0);"));
    QCOMPARE(tw->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(tw->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(tw->selectionMode(), QAbstractItemView::SingleSelection);
    QVERIFY(tw->verticalHeader()->isHidden());
    QCOMPARE(tw->verticalHeader()->defaultSectionSize(), 16);
    QCOMPARE(tw->showGrid(), table == "hiTW");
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
        QVERIFY(dialog->findChild<QTableWidget*>("sdi_SearchList"));
        QVERIFY(!dialog->windowIcon().isNull());
    }
    if (name == "miiDialog")
        QCOMPARE(dialog->font().pointSize(), 10);
}

void tst_Dialogs::headerRowsAndVerdicts()
{
    QVERIFY(window->OpenFile(copy(realFixture("settings-classes4.dex"))));
    const corvane::HeaderItem& h = window->dexModel().header;
    auto* tw = open<hiDialog>("actionHeader_item")->hiTW;
    QCOMPARE(tw->rowCount(), 23);
    QCOMPARE(column(tw, 0),
             (QStringList{"magic", "checksum", "signature", "file_size", "header_size", "endian_tag", "link_size",
                          "link_off", "map_off", "string_ids_size", "string_ids_off", "type_ids_size",
                          "type_ids_off", "proto_ids_size", "proto_ids_off", "field_ids_size", "field_ids_off",
                          "method_ids_size", "method_ids_off", "class_defs_size", "class_defs_off", "data_size",
                          "data_off"}));
    QCOMPARE(tw->item(0, 1)->text(), QStringLiteral("dex\n038"));
    QCOMPARE(tw->item(1, 1)->text(), QStringLiteral("0xEA86F95C"));
    QCOMPARE(tw->item(2, 1)->text().size(), 40);
    QCOMPARE(tw->item(2, 1)->text(), QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(h.signature.data()), 20).toHex().toUpper()));
    QCOMPARE(tw->item(3, 1)->text(), QStringLiteral("0x000019C8"));
    QCOMPARE(tw->item(4, 1)->text(), QStringLiteral("0x00000070"));
    QCOMPARE(tw->item(1, 2)->text(), QStringLiteral("Adler32 checksum is ok!"));
    QCOMPARE(tw->item(2, 2)->text(), QStringLiteral("Sha1 checksum is ok!"));
    QCOMPARE(tw->item(5, 2)->text(), QStringLiteral("ENDIAN_CONSTANT"));
    for (int r : {0, 3, 4, 6, 22})
        QVERIFY(!tw->item(r, 2));
}

void tst_Dialogs::headerVerdictsOnDamagedCopies_data()
{
    QTest::addColumn<qsizetype>("offset");
    QTest::addColumn<quint32>("value");
    QTest::addColumn<QString>("adler");
    QTest::addColumn<QString>("sha");
    QTest::addColumn<QString>("endian");
    QTest::newRow("one byte changed") << qsizetype(200) << 0u << "NOT VALID! CALCULATED ADLER32 CHECKSUM IS: 0X"
                                      << "NOT VALID! CALCULATED SHA1 HASH: 0X" << "ENDIAN_CONSTANT";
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
    if (offset == 200)
        bytes[200] = char(bytes[200] ^ 0x5A);
    else
        putU32(bytes, offset, value);
    writeAll(dir->filePath("changed.dex"), bytes);
    QVERIFY(window->OpenFile(dir->filePath("changed.dex")));
    auto* tw = open<hiDialog>("actionHeader_item")->hiTW;
    QVERIFY2(tw->item(1, 2)->text().startsWith(adler), qPrintable(tw->item(1, 2)->text()));
    QVERIFY2(tw->item(2, 2)->text().startsWith(sha), qPrintable(tw->item(2, 2)->text()));
    QCOMPARE(tw->item(5, 2)->text(), endian);
    // The Value cells keep the stored values; the verdict names the computed ones in upper case.
    QCOMPARE(tw->item(1, 1)->text(), QStringLiteral("0xEA86F95C"));
    const QString computed = QString::number(window->adler32(), 16).toUpper();
    QVERIFY(tw->item(1, 2)->text().endsWith("0X" + computed));
    QVERIFY(tw->item(2, 2)->text().endsWith(QString::fromLatin1(window->sha1().toHex().toUpper())));
}

void tst_Dialogs::mapList()
{
    QByteArray bytes = readAll(realFixture("settings-classes4.dex"));
    const quint32 mapOff = u32At(bytes, kMapOff);
    const quint32 count = u32At(bytes, mapOff);
    putU16(bytes, mapOff + 4 + 12 * (count - 1), 0x7777);  // the last item: an unknown type
    putU16(bytes, mapOff + 4 + 12 * (count - 2), 0x0007);
    writeAll(dir->filePath("map.dex"), bytes);
    QVERIFY(window->OpenFile(dir->filePath("map.dex")));
    auto* tw = open<mlDialog>("actionMap_list")->mlTW;
    QCOMPARE(tw->rowCount(), int(count));
    QCOMPARE(tw->item(0, 0)->text(), QStringLiteral("header_item"));
    QCOMPARE(tw->item(0, 1)->text(), QStringLiteral("0x00000001"));
    QCOMPARE(tw->item(0, 2)->text(), QStringLiteral("0x00000000"));
    QCOMPARE(tw->item(1, 0)->text(), QStringLiteral("string_id_item"));
    QCOMPARE(tw->item(int(count) - 2, 0)->text(), QStringLiteral("call_site_id_item"));
    QCOMPARE(tw->item(int(count) - 1, 0)->text(), QStringLiteral("Unknown type..."));
    QVERIFY(tw->item(int(count) - 1, 1)->text().startsWith("0x"));
    // Columns as wide as their widest cell.
    int widest = 0;
    for (const QString& text : column(tw, 0))
        widest = std::max(widest, tw->fontMetrics().horizontalAdvance(text));
    QVERIFY(tw->columnWidth(0) >= widest);
}

void tst_Dialogs::typesAndProtos()
{
    QVERIFY(window->OpenFile(copy(realFixture("settings-classes4.dex"))));
    const corvane::DexModel& m = window->dexModel();
    auto* types = open<tiiDialog>("actionType_id_item")->tiiTW;
    QCOMPARE(types->rowCount(), int(m.types.size()));
    QHash<QString, QString> meaning;
    for (int r = 0; r < types->rowCount(); ++r)
        meaning.insert(types->item(r, 1)->text(), types->item(r, 2)->text());
    QCOMPARE(meaning.value("I"), QStringLiteral("int"));
    QCOMPARE(meaning.value("V"), QStringLiteral("void"));
    QCOMPARE(meaning.value("Ljava/lang/String;"), QStringLiteral("java.lang.String"));
    QCOMPARE(meaning.value("[Ljava/lang/Object;"), QStringLiteral("Array of java.lang.Object"));

    auto* protos = open<piiDialog>("actionProto_id_item")->piiTW;
    QCOMPARE(protos->rowCount(), int(m.protos.size()));
    bool sawEmpty = false, sawTwo = false;
    for (int r = 0; r < protos->rowCount(); ++r) {
        const QString count = protos->item(r, 2)->text();
        if (count == "0x00000000") {
            sawEmpty = true;
            QVERIFY(!protos->item(r, 3));
        }
        if (count == "0x00000002") {
            sawTwo = true;
            QVERIFY(protos->item(r, 3)->text().contains(", "));
        }
    }
    QVERIFY(sawEmpty && sawTwo);
}

void tst_Dialogs::sortKeepsRowsTogether()
{
    QVERIFY(window->OpenFile(copy(realFixture("settings-classes4.dex"))));
    const corvane::DexModel& m = window->dexModel();
    auto* fields = open<fiiDialog>("actionField_id_item")->fiiTW;
    const auto checkRows = [&] {
        for (int r = 0; r < fields->rowCount(); ++r) {
            // Find the field of this name and compare its indices.
            bool found = false;
            for (const corvane::FieldEntry& f : m.fields) {
                if (QString::fromStdString(m.strings[f.name_idx].data) == fields->item(r, 2)->text()
                    && fields->item(r, 0)->text() == hex8(f.class_idx) && fields->item(r, 1)->text() == hex8(f.type_idx))
                    found = true;
            }
            QVERIFY2(found, qPrintable(fields->item(r, 2)->text()));
        }
    };
    checkRows();
    QStringList first = column(fields, 0);
    QVERIFY(std::is_sorted(first.rbegin(), first.rend()));
    // One click on the first title: ascending.
    QTest::mouseClick(fields->horizontalHeader()->viewport(), Qt::LeftButton, {},
                      QPoint(fields->horizontalHeader()->sectionPosition(0) + 5, 5));
    first = column(fields, 0);
    QCOMPARE(fields->horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);
    QVERIFY(std::is_sorted(first.begin(), first.end()));
    checkRows();
}

void tst_Dialogs::fieldsAndMethods()
{
    QVERIFY(window->OpenFile(copy(realFixture("settings-classes4.dex"))));
    const corvane::DexModel& m = window->dexModel();
    auto* methods = open<miiDialog>("actionMethod_id_item")->miiTW;
    QCOMPARE(methods->rowCount(), int(m.methods.size()));
    const QStringList prototypes = column(methods, 2);
    QVERIFY(prototypes.contains("void <init>(com.google.android.gms.location.FusedLocationProviderClient, "
                                "android.content.Context)"));
    QVERIFY(prototypes.contains("void disable()"));
    // Methods of one class stand together, in method-id order.
    const QStringList classes = column(methods, 0);
    QVERIFY(std::is_sorted(classes.rbegin(), classes.rend()));
    // Selecting a row out of view scrolls it in.
    methods->setCurrentCell(methods->rowCount() - 1, 0);
    QVERIFY(methods->visualItemRect(methods->item(methods->rowCount() - 1, 0)).bottom() <= methods->viewport()->height());

    auto* fields = open<fiiDialog>("actionField_id_item")->fiiTW;
    QCOMPARE(fields->rowCount(), int(m.fields.size()));
    QVERIFY(column(fields, 2).contains("fusedLocationProviderClient"));
}

void tst_Dialogs::badIndicesShowAPlaceholder()
{
    QByteArray bytes = readAll(realFixture("settings-classes4.dex"));
    const quint32 fieldIds = u32At(bytes, kFieldIdsOff);
    putU32(bytes, fieldIds + 4, 0x00ABCDEF);  // field 0's name_idx
    const quint32 methodIds = u32At(bytes, kMethodIdsOff);
    putU16(bytes, methodIds + 2, 0xFFFF);  // method 0's proto_idx
    writeAll(dir->filePath("bad.dex"), bytes);
    QVERIFY(window->OpenFile(dir->filePath("bad.dex")));
    QVERIFY(column(open<fiiDialog>("actionField_id_item")->fiiTW, 2).contains("<bad index 0xabcdef>"));
    QVERIFY(column(open<miiDialog>("actionMethod_id_item")->miiTW, 2).contains("<bad index 0xffff>"));
}

void tst_Dialogs::stringsAndUsageSearch()
{
    QVERIFY(window->OpenFile(copy(kStringsDex)));
    auto* dialog = open<sdiDialog>("actionString_id_item");
    auto* strings = dialog->sdiTW;
    auto* hits = dialog->sdi_SearchList;
    const auto rowOf = [&](const QString& text) {
        for (int r = 0; r < strings->rowCount(); ++r)
            if (strings->item(r, 2)->text() == text)
                return r;
        return -1;
    };
    const auto results = [&] {
        QStringList out;
        for (int r = 0; r < hits->rowCount(); ++r)
            out << hits->item(r, 0)->text() + ":" + hits->item(r, 1)->text();
        return out;
    };
    const auto search = [&](const QString& text) {
        const int row = rowOf(text);
        QVERIFY2(row >= 0, qPrintable(text));
        QMetaObject::invokeMethod(strings, "cellDoubleClicked", Q_ARG(int, row), Q_ARG(int, 2));
    };
    QVERIFY(rowOf("two\\nlines") >= 0);  // the line feed shows as backslash and n
    QCOMPARE(strings->item(rowOf("hello world"), 1)->text(), QStringLiteral("0x0000000B"));

    // Leading and trailing blanks are ignored; case counts.
    search("  Hello World  ");
    const QStringList lines = QString::fromUtf8(readAll(dir->filePath("ulk/s.Texts.ulk"))).remove('\r').split('\n');
    QStringList expected;
    for (int k = 0; k < lines.size(); ++k)
        if (lines[k].contains("Hello World"))
            expected << "s.Texts.ulk:" + QString::number(k);
    QCOMPARE(expected.size(), 2);
    QCOMPARE(results(), expected);

    // A second search replaces the first; a line feed is searched as backslash-n.
    search("two\\nlines");
    QCOMPARE(results().size(), 1);
    QVERIFY(lines[hits->item(0, 1)->text().toInt()].contains("two\\nlines"));

    // Non-ASCII text is found in the decoded listing.
    search(QStringLiteral("Grüße"));
    QCOMPARE(results().size(), 1);
}

void tst_Dialogs::dialogsFollowTheNewFile()
{
    QVERIFY(window->OpenFile(copy(realFixture("settings-classes4.dex"))));
    auto* header = open<hiDialog>("actionHeader_item");
    auto* types = open<tiiDialog>("actionType_id_item");
    types->hide();
    QVERIFY(window->OpenFile(copy(realFixture("settings-classes7.dex"))));
    // The open one shows the new file at once.
    QCOMPARE(header->hiTW->item(1, 1)->text(), hex8(window->dexModel().header.checksum));
    QCOMPARE(header->hiTW->rowCount(), 23);
    // The hidden one when it is shown again.
    QCOMPARE(open<tiiDialog>("actionType_id_item"), types);
    QCOMPARE(types->tiiTW->rowCount(), int(window->dexModel().types.size()));
}

void tst_Dialogs::showingAgainRaisesTheSameDialog()
{
    QVERIFY(window->OpenFile(copy(realFixture("settings-classes4.dex"))));
    auto* first = open<fiiDialog>("actionField_id_item");
    QTableWidgetItem* cell = first->fiiTW->item(0, 0);
    first->hide();
    auto* again = open<fiiDialog>("actionField_id_item");
    QCOMPARE(again, first);
    QVERIFY(again->isVisible());
    QCOMPARE(again->fiiTW->item(0, 0), cell);  // not rebuilt
    QCOMPARE(window->findChildren<fiiDialog*>().size(), 1);
}

void tst_Dialogs::altEClosesEverything()
{
    QVERIFY(window->OpenFile(copy(realFixture("settings-classes4.dex"))));
    open<hiDialog>("actionHeader_item");
    open<miiDialog>("actionMethod_id_item");
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QTimer::singleShot(0, this, [&] { QTest::keyClick(window.get(), Qt::Key_E, Qt::AltModifier); });
    QTimer::singleShot(5000, qApp, [] { QCoreApplication::exit(1); });
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(!window->isVisible());
    window.reset();  // as main does: the dialogs go with the window
    QVERIFY(QApplication::topLevelWidgets().isEmpty() || std::none_of(QApplication::topLevelWidgets().begin(),
                                                                      QApplication::topLevelWidgets().end(),
                                                                      [](QWidget* w) { return qobject_cast<QDialog*>(w); }));
}

QTEST_MAIN(tst_Dialogs)
#include "tst_dialogs.moc"
