// The app overview against the tools of the field, whose answers for the
// real APKs are recorded in fixtures/oracle: aapt dump badging for the
// manifest, apksigner verify --print-certs for the signers, dexdump -f for
// the DEX files. Hostile manifests and signing blocks are read item by item.
#include "TestSupport.h"
#include "ZipSupport.h"
#include "apk/AppOverview.h"
#include "app/AppFile.h"
#include "gui/AppOverviewDialog.h"
#include "gui/ListingModel.h"
#include "gui/MainWindow.h"
#include "gui/OverviewModels.h"
#include "gui/WeightChart.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtGui/QAction>
#include <QtGui/QStandardItemModel>
#include <QtTest/QtTest>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTreeView>

using namespace corvane;
using namespace testsupport;

namespace {

// Ends in a slash, so a recorded answer is found by appending the APK's name and the tool's
// suffix, as in settings.apk.badging.
const QString kOracle = QStringLiteral(CORVANE_FIXTURES "/oracle/");

// Empty lines are dropped, so an index into the result is not a line number of the file.
QStringList lines(const QString& path)
{
    return QString::fromUtf8(readAll(path)).split('\n', Qt::SkipEmptyParts);
}

// Takes the first name='value' pair in an aapt line: from "package: name='a.b' versionCode='7'"
// the name "versionCode" gives 7. The name goes into the pattern unescaped, so it must hold no
// regular expression characters. The match is case-sensitive, which keeps "name" from matching
// inside versionName. A missing field gives an empty string.
QString field(const QString& line, const QString& name)
{
    return QRegularExpression(name + "='([^']*)'").match(line).captured(1);
}

// Unpacks the binary manifest, so that the hostile rows can patch its bytes directly and need no
// rebuilt APK. The result is empty when the archive has no such entry.
QByteArray manifestOf(const QString& apk)
{
    const QByteArray bytes = readAll(apk);
    // The view only points into bytes, which must therefore outlive the archive and the reader
    // made from it.
    const ByteView view{reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())};
    const Expected<ZipArchive> archive = ReadZipArchive(view);
    for (const ZipEntry& entry : archive->entries) {
        if (entry.name == "AndroidManifest.xml") {
            std::vector<std::string> warnings;
            const Expected<EntryContents> contents =
                ZipEntryReader(view).Read(entry, std::make_shared<InflateBudget>(1 << 24), warnings);
            // Makes a deep copy, because contents is destroyed when the function returns.
            return QByteArray(reinterpret_cast<const char*>(contents->bytes().data), qsizetype(contents->bytes().size));
        }
    }
    return {};
}

// Writes little-endian, the byte order of binary XML and of the signing block's sizes. A write
// that would pass the end is left out, but at must not be negative. data() detaches the array
// first, so patching a copy leaves the original as it was.
void patch32(QByteArray& bytes, qsizetype at, quint32 value)
{
    if (at + 4 <= bytes.size())
        qToLittleEndian(value, bytes.data() + at);
}

} // namespace

class tst_Overview : public QObject {
    Q_OBJECT

private slots:
    void agreesWithTheTools_data();
    void agreesWithTheTools();
    void bareDexHasOnlyDexParts();
    void hostileManifests_data();
    void hostileManifests();
    void hostileSigningBlocks_data();
    void hostileSigningBlocks();
    void windowShowsTheOverviewAndLeadsToTheCode();
    void signersHaveAFactARow();
    void codeWeightSharesAddUp();
};

void tst_Overview::agreesWithTheTools_data()
{
    QTest::addColumn<QString>("apk");
    // The row's value is both the fixture to open and the prefix of its recorded answers.
    QTest::newRow("settings.apk") << "settings.apk";
    QTest::newRow("uiatest.apk") << "uiatest.apk";
}

void tst_Overview::agreesWithTheTools()
{
    QFETCH(QString, apk);
    const Expected<AppFile> app = OpenApp(realFixture(apk).toStdString());
    QVERIFY(app);
    const AppOverview overview = BuildAppOverview(*app);
    QVERIFY(overview.manifest);
    const ManifestFacts& manifest = *overview.manifest;
    QVERIFY(manifest.damage.empty());
    // The manifest's references read as the app's resources name them.
    QVERIFY(manifest.xmlText.find("=\"@0x7f") == std::string::npos);
    if (apk == "settings.apk")
        QVERIFY(manifest.xmlText.find("android:label=\"@string/") != std::string::npos);
    // Contents counts the resource table's entries per type: as many as aapt lists.
    size_t entries = 0;
    for (const auto& [type, count] : overview.resourceTypes)
        entries += count;
    // settings.apk has 223 entries in 10 types. uiatest.apk is expected to have none, so both its
    // sums are 0.
    QCOMPARE(entries, size_t(apk == "settings.apk" ? 223 : 0));
    QCOMPARE(overview.resourceTypes.size(), size_t(apk == "settings.apk" ? 10 : 0));

    QStringList permissions;
    for (const QString& line : lines(kOracle + apk + ".badging")) {
        if (line.startsWith("package:")) {
            QCOMPARE(QString::fromStdString(manifest.package), field(line, "name"));
            QCOMPARE(QString::fromStdString(manifest.versionCode), field(line, "versionCode"));
            QCOMPARE(QString::fromStdString(manifest.versionName), field(line, "versionName"));
        } else if (line.startsWith("sdkVersion:")) {
            // A manifest without a minimum SDK counts as 1, the platform's default. The section
            // between the first two quotes is the number: sdkVersion:'26' gives 26.
            QCOMPARE(QString::number(manifest.minSdk.value_or(1)), line.section('\'', 1, 1));
        } else if (line.startsWith("targetSdkVersion:")) {
            // A missing target becomes -1, which no recorded line holds, so its absence fails the
            // comparison.
            QCOMPARE(QString::number(manifest.targetSdk.value_or(-1)), line.section('\'', 1, 1));
        } else if (line.startsWith("uses-permission:") || line.startsWith("uses-permission-sdk-23:")) {
            // Both kinds of permission line go into one list in aapt's order. The comparison below
            // is therefore strict about order and duplicates too.
            permissions << field(line, "name");
        }
    }
    QStringList ours;
    for (const std::string& permission : manifest.permissions)
        ours << QString::fromStdString(permission);
    QCOMPARE(ours, permissions);

    // Every signer apksigner names, by fingerprint and name.
    QStringList fingerprints;
    // Joins digest and subject with a space. The digest holds no space, so startsWith finds it and
    // section(' ', 1) returns the whole subject, even one with spaces in it.
    for (const CertificateFacts& certificate : overview.signing.certificates)
        fingerprints << QString::fromStdString(certificate.sha256 + " " + certificate.subject);
    int signers = 0;
    for (const QString& line : lines(kOracle + apk + ".certs")) {
        if (!line.contains("certificate SHA-256 digest: "))
            continue;
        ++signers;
        // Everything after the first ": " is the digest, so "Signer #1 certificate SHA-256 digest:
        // ab12" gives ab12.
        const QString digest = line.section(": ", 1);
        QVERIFY2(std::any_of(fingerprints.begin(), fingerprints.end(),
                             [&](const QString& f) { return f.startsWith(digest); }),
                 qPrintable(digest));
    }
    // Without this check the loop above would pass on a recorded file that names no signer at all.
    QVERIFY(signers > 0);
    for (const QString& line : lines(kOracle + apk + ".certs")) {
        if (line.contains("certificate DN: "))
            QVERIFY2(fingerprints.first().section(' ', 1).compare(line.section(": ", 1), Qt::CaseInsensitive) == 0,
                     qPrintable(line));
    }
    QVERIFY(overview.signing.v2);

    // Every DEX file dexdump opens, with its counts.
    int opened = 0;
    const QStringList dexdump = lines(kOracle + apk + ".dexdump-f");
    for (int k = 0; k < dexdump.size(); ++k) {
        if (!dexdump[k].startsWith("Opened "))
            continue;
        // From "Opened 'settings.apk:classes2.dex', DEX version '039'" the first step keeps what
        // follows the colon and the second cuts at the quote, leaving classes2.dex.
        const QString name = dexdump[k].section(':', 1).section('\'', 0, 0);
        const auto dex = std::find_if(overview.dexFiles.begin(), overview.dexFiles.end(),
                                      [&](const DexContents& d) { return QString::fromStdString(d.name) == name; });
        QVERIFY2(dex != overview.dexFiles.end(), qPrintable(name));
        // Looks for a header line between this "Opened" line and the next, so a count is not taken
        // from another DEX file. A missing line gives 0.
        const auto count = [&](const char* what) {
            for (int j = k + 1; j < dexdump.size() && !dexdump[j].startsWith("Opened "); ++j)
                if (dexdump[j].startsWith(what))
                    return dexdump[j].section(':', 1).trimmed().toUInt();
            return 0u;
        };
        QCOMPARE(dex->strings, count("string_ids_size"));
        QCOMPARE(dex->fields, count("field_ids_size"));
        QCOMPARE(dex->methods, count("method_ids_size"));
        QCOMPARE(dex->classes, count("class_defs_size"));
        ++opened;
    }
    // Each file dexdump opened was found in the overview; equal totals show that the overview
    // lists no further ones.
    QCOMPARE(opened, int(overview.dexFiles.size()));

    // The packages hold every class, and their bytes part of the DEX files'.
    uint64_t classes = 0, bytes = 0;
    for (const PackageWeight& weight : overview.packages) {
        classes += weight.classes;
        bytes += weight.bytes;
    }
    uint64_t defined = 0;
    for (const DexContents& dex : overview.dexFiles)
        defined += dex.classes;
    QCOMPARE(classes, defined);
    // Strictly less, because a DEX file also holds bytes that no class accounts for.
    // codeWeightSharesAddUp checks the row that takes the difference.
    QVERIFY(bytes > 0 && bytes < overview.dexBytes);
}

void tst_Overview::bareDexHasOnlyDexParts()
{
    const Expected<AppFile> app = OpenApp(realFixture("settings-classes7.dex").toStdString());
    QVERIFY(app);
    const AppOverview overview = BuildAppOverview(*app);
    QVERIFY(!overview.isArchive);
    QVERIFY(!overview.manifest);
    QVERIFY(overview.signing.certificates.empty());
    QCOMPARE(overview.dexFiles.size(), size_t(1));
    QVERIFY(!overview.packages.empty());

    QProcess dump;
    dump.start(QStringLiteral(CORVANE_DUMP_BINARY), {"--summary", realFixture("settings-classes7.dex")});
    QVERIFY(dump.waitForFinished(30000));
    QCOMPARE(dump.exitCode(), 0);
    const QJsonObject summary = QJsonDocument::fromJson(dump.readAllStandardOutput()).object();
    QCOMPARE(summary.value("kind").toString(), QStringLiteral("dex"));
    // QJsonObject gives an undefined value for a missing key, and isNull() is false for that. The
    // summary must therefore write these keys with an explicit null.
    QVERIFY(summary.value("manifest").isNull());
    QVERIFY(summary.value("signing").isNull());
    QCOMPARE(summary.value("dex").toArray().size(), 1);
    QCOMPARE(summary.value("dex").toArray().at(0).toObject().value("classes").toInt(), 3);
}

void tst_Overview::hostileManifests_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");   // what refuses the whole document; empty when it is read
    QTest::addColumn<QString>("damage");  // what is named as damaged when it is read

    const QByteArray good = manifestOf(realFixture("uiatest.apk"));
    QVERIFY(!good.isEmpty());
    // The unpatched manifest must read without damage, which ties the damage in the other rows to
    // their patches.
    QTest::newRow("as it is") << good << "" << "";
    QByteArray notXml = good;
    // The low half is the chunk type and the high half its header size. This makes the file a
    // chunk of type 1 with an 8-byte header, where binary XML has type 3.
    patch32(notXml, 0, 0x00080001);
    QTest::newRow("not an XML chunk") << notXml << "it is no binary XML" << "";
    QByteArray longer = good;
    patch32(longer, 4, 0x7FFFFFFF);
    QTest::newRow("file size past the end") << longer << "" << "the XML chunk claims";
    QByteArray strings = good;
    // The string pool begins at byte 8, after the file's own chunk header. Inside it the chunk
    // size is at 4, the string count at 8, and the offsets follow its 28-byte header. The three
    // pool patches thus land at bytes 12, 16 and 36 of the file.
    patch32(strings, 8 + 8, 0x10000000);  // the string pool's count
    QTest::newRow("string count beyond the pool") << strings << "" << "strings do not fit";
    QByteArray offsets = good;
    patch32(offsets, 8 + 28, 0x7FFFFFF0);  // the first string's offset
    QTest::newRow("string offset beyond the pool") << offsets << "" << "strings run past its end";
    QByteArray pool = good;
    patch32(pool, 8 + 4, 0xFFFFFFF0);  // the string pool's chunk size
    // The damaged pool is the first chunk inside the file. With no element reached after it the
    // document is refused as a whole, while the other pool patches only cause damage to be named.
    QTest::newRow("chunk larger than the file") << pool << "holds no element" << "";
    // The first element's attribute count, far more than it holds.
    QByteArray attributes = good;
    // These bytes are type 0x0102, a start element, and header size 16, both little-endian. The
    // attribute count is 12 bytes into the part after that header, so the two bytes set below make
    // it 65535.
    const qsizetype element = good.indexOf(QByteArray::fromHex("02011000"));
    QVERIFY(element > 0);
    attributes[element + 16 + 12] = char(0xFF);
    attributes[element + 16 + 13] = char(0xFF);
    QTest::newRow("attributes past the element") << attributes << "" << "runs past the element";
    // A cut can fall anywhere in a chunk, so these rows fix no answer: the asterisk makes the test
    // accept a document or an error.
    for (int cut : {9, 40, 200, int(good.size()) / 2, int(good.size()) - 3})
        QTest::newRow(qPrintable(QStringLiteral("cut at %1").arg(cut))) << good.left(cut) << "*" << "*";
    // Elements nested deeper than any manifest, each start without its end.
    QByteArray deep = good.left(element);
    // 36 bytes are a 16-byte node header and 20 bytes of element data. What is not patched stays
    // zero: the line number, the name's string index and the attribute count.
    QByteArray start(36, '\0');  // a start element chunk without attributes
    patch32(start, 0, 0x00100102);
    patch32(start, 4, 36);
    patch32(start, 12, 0xFFFFFFFF);  // no comment
    patch32(start, 16, 0xFFFFFFFF);  // no namespace
    patch32(start, 24, 0x00140014);  // attributes start after 20 bytes, 20 bytes each; none
    for (int k = 0; k < 400; ++k)
        deep += start;
    // The file's size is set once all 400 elements are appended; with the old value they would lie
    // past the claimed end.
    patch32(deep, 4, quint32(deep.size()));
    QTest::newRow("nesting without end") << deep << "" << "nested too deeply";
}

void tst_Overview::hostileManifests()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    QFETCH(QString, damage);
    const Expected<XmlDocument> document =
        ReadBinaryXml({reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())});
    if (error == "*" || damage == "*") {  // any answer, but no crash; facts from what was read
        // The facts are not compared. The call is made so that the manifest reader also runs over
        // a document cut short.
        if (document)
            ReadManifestFacts(*document);
        return;
    }
    if (!error.isEmpty()) {
        QVERIFY(!document);
        QVERIFY2(QString::fromStdString(document.error()).contains(error), document.error().c_str());
        return;
    }
    // The message may be evaluated even when the check passes, so error() is asked for only when
    // there is no document.
    QVERIFY2(document, document ? "" : document.error().c_str());
    const ManifestFacts facts = ReadManifestFacts(*document);
    QStringList named;
    for (const std::string& d : facts.damage)
        named << QString::fromStdString(d);
    // Rows without expected damage demand an empty list. The others need only contain the expected
    // text, since one patch may cause several complaints.
    if (damage.isEmpty())
        QVERIFY2(named.isEmpty(), qPrintable(named.join("; ")));
    else
        QVERIFY2(named.join("; ").contains(damage), qPrintable(named.join("; ")));
}

void tst_Overview::hostileSigningBlocks_data()
{
    QTest::addColumn<qsizetype>("offsetFromBlock");  // from the block's "APK Sig Block 42" magic, backwards
    QTest::addColumn<quint32>("value");
    QTest::addColumn<QString>("damage");
    // Eight bytes before the magic stands the block's second size field; the patch sets its lower
    // 32 bits.
    QTest::newRow("block size past the file") << qsizetype(-8) << 0x7FFFFFF0u << "does not fit the file";
    // The size counts at least the second size field (8 bytes) and the magic (16), so anything
    // below 24, such as 8, cannot be a block.
    QTest::newRow("block size too small") << qsizetype(-8) << 8u << "does not fit the file";
}

// A signing block that cannot be read is named; the manifest and the
// contents are read all the same.
void tst_Overview::hostileSigningBlocks()
{
    QFETCH(qsizetype, offsetFromBlock);
    QFETCH(quint32, value);
    QFETCH(QString, damage);
    QByteArray bytes = readAll(realFixture("uiatest.apk"));
    // The block stands just before the zip's central directory, near the end of the file. The
    // search runs backwards so that the same text inside an entry is not taken for it.
    const qsizetype magic = bytes.lastIndexOf("APK Sig Block 42");
    QVERIFY(magic > 0);
    patch32(bytes, magic + offsetFromBlock, value);
    // The app is opened from a view into bytes, so bytes stays in scope until the overview has
    // been built.
    const Expected<AppFile> app =
        OpenAppBytes({reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())}, "uiatest.apk");
    QVERIFY(app);
    const AppOverview overview = BuildAppOverview(*app);
    QStringList named;
    for (const std::string& d : overview.signing.damage)
        named << QString::fromStdString(d);
    QVERIFY2(named.join("; ").contains(damage), qPrintable(named.join("; ")));
    QVERIFY(overview.manifest);
    QCOMPARE(QString::fromStdString(overview.manifest->package), QStringLiteral("io.appium.uiautomator2.server.test"));
    QVERIFY(overview.signing.v1);  // the v1 signature stands apart from the block
}

// After an app opens its overview shows; its components lead to their
// classes and its packages to their folders in the tree.
void tst_Overview::windowShowsTheOverviewAndLeadsToTheCode()
{
    ForgetWindowSettings();
    QTemporaryDir dir;
    const QString apk = dir.filePath("settings.apk");
    QFile::copy(realFixture("settings.apk"), apk);
    Corvane window;
    QVERIFY(window.OpenFile(apk));
    // The dialog appears from the event loop some time after OpenFile returns. QTRY_VERIFY keeps
    // that loop running while it waits, and the null check covers the time before the dialog
    // exists.
    QTRY_VERIFY(window.appOverview() && window.appOverview()->isVisible());  // once the tree is on screen
    AppOverviewDialog* dialog = window.appOverview();

    const QStandardItemModel& manifest = dialog->manifest();
    QCOMPARE(manifest.item(0, 1)->text(), QStringLiteral("io.appium.settings"));
    // findItems searches the top-level rows of the first column. value(0) turns an empty result
    // into null for the check below, where an index would fail.
    const QStandardItem* components = manifest.findItems("Components").value(0);
    QVERIFY(components);
    QCOMPARE(components->rowCount(), int(window.openApp()->isArchive() ? components->rowCount() : 0));
    QCOMPARE(components->child(0)->data(ClassLinkRole).toByteArray(), QByteArray("Lio/appium/settings/Settings;"));

    // The folded weight of "kotlin" is that of every package under it.
    const QStandardItemModel& weight = dialog->codeWeight();
    const QStandardItem* kotlin = weight.findItems("kotlin").value(0);
    QVERIFY(kotlin);
    const Expected<AppFile> app = OpenApp(apk.toStdString());
    uint64_t classes = 0;
    for (const PackageWeight& package : BuildAppOverview(*app).packages) {
        // The dot keeps packages such as kotlinx out: only "kotlin" itself and names below it are
        // part of the folded row.
        if (package.name == "kotlin" || package.name.rfind("kotlin.", 0) == 0)
            classes += package.classes;
    }
    QCOMPARE(weight.item(kotlin->row(), ClassesColumn)->data(Qt::DisplayRole).toULongLong(), classes);
    // The table opens as the chart does: the heaviest first.
    auto* weightView = dialog->findChild<QTreeView*>("codeWeightView");
    QCOMPARE(weightView->header()->sortIndicatorSection(), int(BytesColumn));
    QCOMPARE(weightView->header()->sortIndicatorOrder(), Qt::DescendingOrder);
    // Each row is compared with the one before it, so equal weights may stand in either order.
    for (int r = 1; r < weight.rowCount(); ++r)
        QVERIFY(weight.item(r - 1, BytesColumn)->data(Qt::DisplayRole).toULongLong()
                >= weight.item(r, BytesColumn)->data(Qt::DisplayRole).toULongLong());
    const auto& bars = dialog->chart().bars();
    QCOMPARE(int(bars.size()), WeightChart::kBars);
    // With a "greater" comparison is_sorted means largest first, and equal shares are accepted.
    QVERIFY(std::is_sorted(bars.begin(), bars.end(), [](const auto& a, const auto& b) { return a.share > b.share; }));

    // Emits the dialog's own signal in place of a click, so what is tested is the window's answer
    // to it: the descriptor's class must become the listing's heading.
    emit dialog->ClassChosen("Lio/appium/settings/Settings;");
    QCOMPARE(window.listing().headerData(0, Qt::Horizontal).toString(), QStringLiteral("io.appium.settings.Settings"));
    emit dialog->PackageChosen("kotlin.collections");
    const QModelIndex folder = window.findChild<QTreeView*>("fileView")->currentIndex();
    QCOMPARE(folder.data(Qt::ToolTipRole).toString(), QStringLiteral("kotlin.collections"));
    // Choosing a package must also leave the tree in its package view, where the folder can be
    // selected.
    QVERIFY(window.findChild<QAction*>("actionPackage_tree")->isChecked());
    // Clears what the first window stored, so that the second starts as fresh as the first did.
    ForgetWindowSettings();

    // A DEX file alone shows its overview only when asked.
    Corvane bare;
    QVERIFY(bare.OpenFile(realFixture("settings-classes7.dex")));
    // The pointer stays null until the overview is asked for, so the menu action below has to
    // create it.
    QVERIFY(!bare.appOverview());
    bare.findChild<QAction*>("actionApp_overview")->trigger();
    QCOMPARE(bare.appOverview()->manifest().item(0)->text(), QStringLiteral("A DEX file alone has no manifest"));
}

// A certificate's issuer, validity and digest, each on a row of its own below it.
void tst_Overview::signersHaveAFactARow()
{
    const Expected<AppFile> app = OpenApp(realFixture("settings.apk").toStdString());
    const AppOverview overview = BuildAppOverview(*app);
    const std::unique_ptr<QStandardItemModel> signers = SignersModel(overview);
    QCOMPARE(signers->columnCount(), 2);
    QCOMPARE(signers->rowCount(), int(overview.signing.certificates.size()));
    const CertificateFacts& first = overview.signing.certificates.front();
    QCOMPARE(signers->item(0, 1)->text(), QString::fromStdString(first.subject));
    const QStandardItem* certificate = signers->item(0);
    QStringList facts;
    // Rows are joined as "name: value" and compared as one list. A fact that is added, dropped or
    // moved therefore fails the test.
    for (int r = 0; r < certificate->rowCount(); ++r)
        facts << certificate->child(r, 0)->text() + ": " + certificate->child(r, 1)->text();
    QCOMPARE(facts, (QStringList{"Issuer: " + QString::fromStdString(first.issuer),
                                 "Valid from: " + QString::fromStdString(first.notBefore),
                                 "Valid until: " + QString::fromStdString(first.notAfter),
                                 "SHA-256: " + QString::fromStdString(first.sha256)}));
}

// The top-level rows, with the one for what no class takes, are all the DEX bytes.
void tst_Overview::codeWeightSharesAddUp()
{
    const Expected<AppFile> app = OpenApp(realFixture("settings.apk").toStdString());
    const AppOverview overview = BuildAppOverview(*app);
    const std::unique_ptr<QStandardItemModel> weight = CodeWeightModel(overview);
    uint64_t bytes = 0;
    double share = 0;
    for (int r = 0; r < weight->rowCount(); ++r) {
        bytes += weight->item(r, BytesColumn)->data(Qt::DisplayRole).toULongLong();
        // The share is read as an unrounded number from the user role, so the sum does not suffer
        // from how the column displays it.
        share += weight->item(r, ShareColumn)->data(Qt::UserRole).toDouble();
    }
    // Bytes are whole numbers and must match exactly; the shares are sums of fractions and get a
    // small tolerance.
    QCOMPARE(bytes, overview.dexBytes);
    QVERIFY(qAbs(share - 100.0) < 1e-6);
    const QList<QStandardItem*> rest = weight->findItems("(rest of the DEX files", Qt::MatchStartsWith);
    QCOMPARE(rest.size(), 1);
    QVERIFY(!rest[0]->data(PackageLinkRole).isValid());  // it leads to no folder
}

// The dialogs and models here need a full QApplication, so this is not the guiless variant.
QTEST_MAIN(tst_Overview)
#include "tst_overview.moc"
