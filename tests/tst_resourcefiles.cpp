// An app's resource files as the window shows them, through their models:
// compiled XML as text with references named, images as pictures, anything
// else as a hex dump of its first bytes; hostile entries (an image that
// claims a huge size, an entry that inflates without end) shown bounded,
// with a note. And the window: a file chosen in the tree stands in the
// listing's place until code is chosen again; a resource's usages, from its
// entry, from a row that loads its id and from a line of XML, lead to the
// row or the line.
#include "DexSupport.h"
#include "TestSupport.h"
#include "ZipSupport.h"

#include "gui/AppOverviewDialog.h"
#include "gui/ClassTreeModel.h"
#include "gui/ListingModel.h"
#include "gui/MainWindow.h"
#include "gui/ResourceBrowser.h"
#include "gui/ResourcePane.h"
#include "gui/UsageResultsModel.h"

#include <QtCore/QBuffer>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QAction>
#include <QtTest/QtTest>
#include <QtWidgets/QDockWidget>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTableView>
#include <QtWidgets/QTreeView>

using namespace corvane;
using namespace testsupport;

Q_DECLARE_METATYPE(corvane::ResourceFile::Kind)

namespace {

QByteArray imageBytes(const char* format)
{
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A PNG whose header claims a side of 100,000 pixels: its size is read, no pixel.
QByteArray hugePngHeader()
{
    QByteArray header = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452");
    QByteArray fields;
    for (const quint32 v : {100000u, 100000u}) {
        for (int shift = 24; shift >= 0; shift -= 8)
            fields += char((v >> shift) & 0xFF);
    }
    fields += QByteArray::fromHex("0806000000");
    const auto crc = [&header](const QByteArray& chunk) {
        const quint32 value = crcOf(chunk);
        for (int shift = 24; shift >= 0; shift -= 8)
            header += char((value >> shift) & 0xFF);
    };
    header += fields;
    crc("IHDR" + fields);
    header += QByteArray::fromHex("00000000") + "IDAT";  // the pixels would follow
    crc("IDAT");
    return header;
}

// An app of one DEX file and resource files made here.
const AppSession& madeApp()
{
    static const QByteArray bytes = buildZip({
        {"classes.dex", readAll(realFixture("settings-classes4.dex"))},
        {"res/drawable/photo.webp", imageBytes("webp")},
        {"res/drawable/photo.jpg", imageBytes("jpeg")},
        {"res/drawable/huge.png", hugePngHeader()},
        {"res/drawable/long.png", imageBytes("png") + QByteArray(40 << 20, '\0')},
        {"res/raw/big.bin", QByteArray(1536 << 10, 'x')},
        {"res/raw/zeros.bin", QByteArray(64 << 20, '\0')},
        {"res/xml/broken.xml", QByteArray::fromHex("0300080010000000") + QByteArray(8, '\0')},
    });
    static const std::unique_ptr<AppSession> app = std::move(AppSession::OpenBytes(viewOf(bytes), "made.apk").value());
    return *app;
}

const AppSession& settingsApp()
{
    static const QByteArray bytes = readAll(realFixture("settings.apk"));
    static const std::unique_ptr<AppSession> app =
        std::move(AppSession::OpenBytes(viewOf(bytes), "settings.apk").value());
    return *app;
}

} // namespace

class tst_ResourceFiles : public QObject {
    Q_OBJECT

private slots:
    void eachFileShowsAsWhatItIs_data();
    void eachFileShowsAsWhatItIs();
    void xmlTextNamesItsReferences();
    void hexDumpRows();
    void aFileStandsInTheListingsPlace();
    void usagesOfAResourceInCodeAndXml();

private:
    QTemporaryDir dir;
};

void tst_ResourceFiles::eachFileShowsAsWhatItIs_data()
{
    QTest::addColumn<bool>("real");  // a file of settings.apk, or of the app made here
    QTest::addColumn<QString>("path");
    QTest::addColumn<ResourceFile::Kind>("kind");
    QTest::addColumn<QString>("title");  // what the line over the file says after its path
    QTest::addColumn<int>("rows");       // of its XML text or hex dump
    using Kind = ResourceFile::Kind;
    QTest::newRow("a layout") << true << "res/layout/main.xml" << Kind::Xml << "compiled XML, 29 lines" << 29;
    QTest::newRow("the manifest") << true << "AndroidManifest.xml" << Kind::Xml << "compiled XML, * lines" << -1;
    QTest::newRow("a PNG") << true << "res/drawable-hdpi-v4/common_full_open_on_phone.png" << Kind::Image
                           << "PNG image, 96 x 96 pixels, 681 bytes" << 0;
    QTest::newRow("a WebP") << false << "res/drawable/photo.webp" << Kind::Image << "WEBP image, 3 x 2 pixels, *"
                            << 0;
    QTest::newRow("a JPEG") << false << "res/drawable/photo.jpg" << Kind::Image << "JPEG image, 3 x 2 pixels, *"
                            << 0;
    QTest::newRow("an image too large to show, by its header")
        << false << "res/drawable/huge.png" << Kind::Bytes
        << "45 bytes (a png image of 100000 x 100000 pixels, more than is shown here)" << 3;
    QTest::newRow("an image file too long to read")
        << false << "res/drawable/long.png" << Kind::Bytes << "the first 1 MiB of 40 MiB (a png image, larger than the 32 MiB read here)"
        << 65536;
    QTest::newRow("a raw file, its first MiB") << false << "res/raw/big.bin" << Kind::Bytes
                                               << "the first 1 MiB of 1.5 MiB" << 65536;
    QTest::newRow("an entry that inflates far: its first MiB only")
        << false << "res/raw/zeros.bin" << Kind::Bytes << "the first 1 MiB of 64 MiB" << 65536;
    QTest::newRow("compiled XML without an element")
        << false << "res/xml/broken.xml" << Kind::Bytes
        << "16 bytes (the binary XML holds no element)" << 1;
    QTest::newRow("no such file") << false << "res/raw/none" << Kind::Unreadable
                                  << "not read (the archive holds no res/raw/none)" << 0;
}

void tst_ResourceFiles::eachFileShowsAsWhatItIs()
{
    QFETCH(bool, real);
    QFETCH(QString, path);
    QFETCH(ResourceFile::Kind, kind);
    QFETCH(QString, title);
    QFETCH(int, rows);
    QLabel titleLabel;
    QStackedWidget pages;
    QListView xml;
    QScrollArea imageArea;
    QLabel image;
    QTableView hex;
    ResourcePane pane({&titleLabel, &pages, &xml, &imageArea, &image, &hex});
    pages.addWidget(&xml);
    pages.addWidget(&imageArea);
    pages.addWidget(&hex);
    pane.Show(real ? settingsApp() : madeApp(), path.toStdString());
    QCOMPARE(pane.shownKind(), kind);
    // A "*" in the title stands for any text.
    const QRegularExpression expected(
        QRegularExpression::anchoredPattern(QRegularExpression::escape(path + ": " + title).replace("\\*", ".*")));
    QVERIFY2(expected.match(pane.titleText()).hasMatch(), qPrintable(pane.titleText()));
    QCOMPARE(titleLabel.text(), pane.titleText());
    if (kind == ResourceFile::Kind::Xml) {
        QCOMPARE(pages.currentWidget(), &xml);
        if (rows >= 0)
            QCOMPARE(pane.xmlText().rowCount(), rows);
    } else if (kind == ResourceFile::Kind::Image) {
        QCOMPARE(pages.currentWidget(), &imageArea);
        QVERIFY(!image.pixmap().isNull());
    } else {
        QCOMPARE(pages.currentWidget(), &hex);
        QCOMPARE(pane.hexDump().rowCount(), rows);
    }
}

void tst_ResourceFiles::xmlTextNamesItsReferences()
{
    const Expected<DecodedXml> xml =
        ReadXmlFile(settingsApp().file(), settingsApp().resources(), "res/layout/main.xml");
    QVERIFY(xml);
    XmlTextModel model;
    model.Show(*xml, settingsApp().resources());
    QCOMPARE(model.index(19).data().toString(), QStringLiteral("            android:text=\"@string/placeholder\" />"));
    QCOMPARE(model.index(19).data(Qt::ToolTipRole).toString(),
             QStringLiteral("0x0101014f (Android's)\n@string/placeholder = 0x7f080015"));
    QCOMPARE(model.ReferencesAt(19), (std::vector<uint32_t>{0x0101014f, 0x7f080015}));
    QCOMPARE(model.index(1).data(Qt::ToolTipRole), QVariant());  // an element names nothing

    DecodedXml damaged = *xml;
    damaged.damage = {"element at 0x120: its attributes run past the chunk"};
    model.Show(damaged, settingsApp().resources());
    QCOMPARE(model.rowCount(), int(xml->lines.size()) + 1);
    QCOMPARE(model.index(model.rowCount() - 1).data().toString(),
             QStringLiteral("<!-- bad data: element at 0x120: its attributes run past the chunk -->"));
}

void tst_ResourceFiles::hexDumpRows()
{
    HexDumpModel model;
    model.Show(QByteArray("Android\x00\x01\xff resources!", 21));
    QCOMPARE(model.rowCount(), 2);
    const auto row = [&](int r) {
        return QStringList{model.index(r, 0).data().toString(), model.index(r, 1).data().toString(),
                           model.index(r, 2).data().toString()};
    };
    QCOMPARE(row(0), (QStringList{"00000000", "41 6e 64 72 6f 69 64 00  01 ff 20 72 65 73 6f 75", "Android... resou"}));
    QCOMPARE(row(1), (QStringList{"00000010", "72 63 65 73 21" + QString(34, ' '), "rces!"}));
}

void tst_ResourceFiles::aFileStandsInTheListingsPlace()
{
    const QString apk = dir.filePath("settings.apk");
    QFile::copy(realFixture("settings.apk"), apk);
    Corvane window;
    QVERIFY(window.OpenFile(apk));
    auto* tree = window.findChild<QTreeView*>("fileView");
    auto* views = window.findChild<QStackedWidget*>("mainViews");
    QWidget* listing = window.findChild<QWidget*>("listingPage");
    QWidget* resource = window.findChild<QWidget*>("resourcePage");
    const ClassTreeModel& classes = window.classTree();
    const auto item = [&](const QStringList& path) {
        QModelIndex at;
        for (const QString& step : path) {
            const QModelIndexList found = classes.match(classes.index(0, 0, at), Qt::DisplayRole, step, 1,
                                                        Qt::MatchExactly);
            at = found.value(0);
        }
        return at;
    };
    QCOMPARE(views->currentWidget(), listing);

    tree->setCurrentIndex(item({"Resources", "res", "layout", "main.xml"}));
    QCOMPARE(views->currentWidget(), resource);
    QCOMPARE(window.resourceFiles().shownPath(), std::string("res/layout/main.xml"));
    // A drawable's value for one density shows the file it names.
    tree->setCurrentIndex(item({"Resources", "drawable", "common_full_open_on_phone"}));
    QCOMPARE(window.resourceFiles().shownPath(), std::string("res/layout/main.xml"));  // an entry shows no file
    tree->setCurrentIndex(classes.index(1, 0, item({"Resources", "drawable", "common_full_open_on_phone"})));
    QCOMPARE(window.resourceFiles().shownKind(), ResourceFile::Kind::Image);
    QCOMPARE(window.resourceFiles().titleText(),
             QStringLiteral("res/drawable-xhdpi-v4/common_full_open_on_phone.png: PNG image, 128 x 128 pixels, 489 bytes"));

    // Code chosen again: the listing is back; a jump to a line of XML brings the file and its item.
    tree->setCurrentIndex(classes.index(0, 0, classes.index(0, 0)));
    QCOMPARE(views->currentWidget(), listing);
    window.resourceBrowser().GoTo({"res/layout/main.xml", 19});
    QCOMPARE(views->currentWidget(), resource);
    QCOMPARE(window.findChild<QListView*>("xmlView")->currentIndex().row(), 19);
    QCOMPARE(window.resourceFiles().SelectedReferences(), (std::vector<uint32_t>{0x0101014f, 0x7f080015}));
    QCOMPARE(tree->currentIndex(), item({"Resources", "res", "layout", "main.xml"}));
    window.GoTo({0, 0, 3});
    QCOMPARE(views->currentWidget(), listing);
}

void tst_ResourceFiles::usagesOfAResourceInCodeAndXml()
{
    const QString apk = dir.filePath("usages.apk");
    QFile::copy(realFixture("settings.apk"), apk);
    Corvane window;
    window.show();
    QVERIFY(window.OpenFile(apk));
    QTRY_VERIFY(window.appOverview() && window.appOverview()->isVisible());  // it shows by itself after an open
    window.appOverview()->hide();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto* tree = window.findChild<QTreeView*>("fileView");
    auto* views = window.findChild<QStackedWidget*>("mainViews");
    auto* findUsages = window.findChild<QAction*>("actionFind_usages");
    auto* dock = window.findChild<QDockWidget*>("usagesDock");
    const UsageResultsModel& usages = window.usages();
    const ClassTreeModel& classes = window.classTree();
    const QModelIndex resources = classes.index(classes.rowCount() - 1, 0);
    const auto entry = [&](const QString& type, const QString& name) {
        const QModelIndex typeItem = classes.match(classes.index(0, 0, resources), Qt::DisplayRole, type, 1,
                                                   Qt::MatchExactly).value(0);
        return classes.match(classes.index(0, 0, typeItem), Qt::DisplayRole, name, 1, Qt::MatchExactly).value(0);
    };
    const auto rowsOf = [&](int column) {
        QStringList texts;
        for (int r = 0; r < usages.rowCount(); ++r)
            texts << usages.index(r, column).data().toString();
        return texts;
    };

    // From the entry in the tree: the code that loads the id, as many rows as dexdump shows.
    tree->setFocus();
    tree->setCurrentIndex(entry("attr", "lStar"));
    findUsages->trigger();
    QCOMPARE(dock->windowTitle(), QStringLiteral("7 use(s) of @attr/lStar (0x7f010011)"));
    QCOMPARE(rowsOf(UsageResultsModel::KindColumn), QStringList(7, "loads the id"));
    window.GoToUsage(0);
    QCOMPARE(views->currentWidget(), window.findChild<QWidget*>("listingPage"));
    const int loading = int(window.here()->row);
    QVERIFY(window.listing().index(loading, 0).data().toString().contains("// R.attr.lStar"));

    // From that row: the same uses; F2 there goes to the entry.
    dock->hide();
    window.FindUsagesOfRow(loading);
    QCOMPARE(usages.rowCount(), 7);
    window.GoToDefinition(loading);
    QCOMPARE(tree->currentIndex(), entry("attr", "lStar"));

    // A string that only a layout names: its lines of XML, each leading to its line.
    tree->setCurrentIndex(entry("string", "placeholder"));
    findUsages->trigger();
    QCOMPARE(rowsOf(UsageResultsModel::ClassColumn), (QStringList{"res/layout/main.xml", "res/layout/main.xml"}));
    QCOMPARE(rowsOf(UsageResultsModel::KindColumn), (QStringList{"XML", "XML"}));
    QCOMPARE(rowsOf(UsageResultsModel::LineColumn), (QStringList{"20", "27"}));
    QCOMPARE(usages.index(1, UsageResultsModel::RowColumn).data().toString(),
             QStringLiteral("android:text=\"@string/placeholder\" />"));
    window.GoToUsage(1);
    QCOMPARE(views->currentWidget(), window.findChild<QWidget*>("resourcePage"));
    auto* xml = window.findChild<QListView*>("xmlView");
    QCOMPARE(xml->currentIndex().row(), 26);

    // From that line of XML: the framework's attribute is not offered, the string is.
    xml->setFocus();
    dock->hide();
    findUsages->trigger();
    QVERIFY(dock->isVisible());
    QCOMPARE(usages.rowCount(), 2);
}

QTEST_MAIN(tst_ResourceFiles)
#include "tst_resourcefiles.moc"
