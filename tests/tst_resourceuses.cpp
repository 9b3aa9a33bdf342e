// Where an app uses its resources, counted against independent tools: the
// code rows that load a resource id against dexdump's const instructions,
// the XML lines that name one against aapt's xmltree (recorded in
// tests/fixtures/resources by scripts/resource-fixtures.py); and the tree
// that the window shows the resources in.
#include "DexSupport.h"
#include "TestSupport.h"
#include "WrittenAppSupport.h"
#include "ZipSupport.h"

#include "apk/AppResources.h"
#include "session/AppSession.h"
#include "session/ResourceTree.h"

#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <map>
#include <set>

using namespace corvane;
using namespace testsupport;

namespace {

// settings.apk opened and written as the window does it.
const WrittenApp& settings()
{
    static const WrittenApp app(readAll(realFixture("settings.apk")), "settings.apk");
    return app;
}

// How many const and const/high16 instructions dexdump shows loading each
// value: "const v1, #float 1.71471e+38 // #7f010011", "const/high16 v0, ... // #7f01".
std::map<uint32_t, int> dexdumpConstCounts()
{
    QProcess dexdump;
    dexdump.start(QStringLiteral("dexdump"), {QStringLiteral("-d"), realFixture("settings.apk")});
    if (!dexdump.waitForFinished(300000))
        qFatal("dexdump did not finish");
    static const QRegularExpression load("\\|[0-9a-f]{4}: (const|const/high16) v\\d+, .* // #([0-9a-f]+)$",
                                         QRegularExpression::MultilineOption);
    std::map<uint32_t, int> counts;
    const QString text = QString::fromUtf8(dexdump.readAllStandardOutput());
    for (auto it = load.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const uint32_t digits = match.captured(2).toUInt(nullptr, 16);
        ++counts[match.captured(1) == QLatin1String("const/high16") ? digits << 16 : digits];
    }
    return counts;
}

// Per resource id and file, how many of aapt's xmltree lines name the id:
// "A: android:src(0x01010119)=@0x7f040014", "=?0x7f010005", "app:lStar(0x7f010011)";
// "@0x00000000" is @null, which names nothing.
std::map<uint32_t, std::map<std::string, int>> aaptXmlCounts()
{
    static const QRegularExpression named("[@?(]0x([0-9a-f]{8})");
    std::map<uint32_t, std::map<std::string, int>> counts;
    std::string file;
    for (const std::string& line : gzLines(QStringLiteral(CORVANE_FIXTURES "/resources/settings.xml.gz"))) {
        if (line.rfind("F ", 0) == 0) {
            file = line.substr(2);
            continue;
        }
        std::set<uint32_t> onLine;
        for (auto it = named.globalMatch(QString::fromStdString(line)); it.hasNext();)
            onLine.insert(it.next().captured(1).toUInt(nullptr, 16));
        onLine.erase(0);
        for (const uint32_t id : onLine)
            ++counts[id][file];
    }
    return counts;
}

// The tree as text: each node's name, a folder's children in parentheses.
QString outline(const ResourceTree& tree, const ResourceTable& table, uint32_t n = ResourceTree::kRoot)
{
    const ResourceNode& node = tree.node(n);
    QString text;
    switch (node.kind) {
    case ResourceNode::Kind::Root: break;
    case ResourceNode::Kind::Folder:
    case ResourceNode::Kind::File: text = QString::fromStdString(tree.name(node)); break;
    case ResourceNode::Kind::Type: text = QString::fromStdString(table.types()[node.item].name); break;
    case ResourceNode::Kind::Entry: text = QString::fromStdString(table.entries()[node.item].name); break;
    case ResourceNode::Kind::Value: text = QString::number(node.item); break;
    }
    QStringList children;
    for (uint32_t row = 0; row < node.childCount; ++row)
        children << outline(tree, table, tree.child(n, row));
    if (node.kind == ResourceNode::Kind::Root)
        return children.join(' ');
    return children.isEmpty() ? text : text + '(' + children.join(' ') + ')';
}

} // namespace

class tst_ResourceUses : public QObject {
    Q_OBJECT

private slots:
    void codeUsesAgreeWithDexdump();
    void xmlUsesAgreeWithAapt();
    void treeOfFiles_data();
    void treeOfFiles();
    void treeOfARealApp();
    void aPathAsDeepAsAZipNameAllows();
    void aNameTwiceInTheArchiveIsOneFile();
};

// Every id of the table: as many rows as dexdump has instructions, each
// row naming the resource.
void tst_ResourceUses::codeUsesAgreeWithDexdump()
{
    const WrittenApp& app = settings();
    const std::map<uint32_t, int> expected = dexdumpConstCounts();
    int loaded = 0;
    for (const ResourceEntry& entry : app.app->resources().entries()) {
        const std::vector<Use> uses = app.app->references().NamedValueUsages(entry.id);
        const auto count = expected.find(entry.id);
        QCOMPARE(int(uses.size()), count == expected.end() ? 0 : count->second);
        const QString name = QStringLiteral("// R.%1.").arg(QString::fromStdString(entry.type));
        for (const Use& use : uses) {
            QCOMPARE(use.kind, UseKind::LoadsResource);
            QVERIFY2(app.Row(use.at).contains(name), qPrintable(app.Row(use.at)));
            QCOMPARE(app.app->references().NamedValuesAt(use.at), std::vector<uint32_t>{entry.id});
        }
        loaded += int(uses.size());
    }
    QVERIFY(loaded >= 20);  // attr/lStar alone is loaded 7 times
}

// Every id that aapt's xmltree shows: the same count in each file, and each
// line found names the resource in its text.
void tst_ResourceUses::xmlUsesAgreeWithAapt()
{
    const WrittenApp& app = settings();
    const ResourceTable& table = app.app->resources();
    const auto expected = aaptXmlCounts();
    QVERIFY(expected.size() > 50);
    std::map<std::string, std::vector<XmlLine>> texts;
    for (const auto& [id, perFile] : expected) {
        std::map<std::string, int> found;
        for (const XmlUse& use : app.app->xmlReferences().UsesOf(id)) {
            ++found[use.path];
            if (!texts.count(use.path))
                texts[use.path] = ReadXmlFile(app.app->file(), table, use.path)->lines;
            const ResourceEntry* entry = table.Find(id);
            QVERIFY(use.line < texts[use.path].size());
            if (entry)
                QVERIFY2(texts[use.path][use.line].text.find(entry->name) != std::string::npos,
                         texts[use.path][use.line].text.c_str());
        }
        QCOMPARE(found, perFile);
    }
    QVERIFY(app.app->xmlReferences().unreadable().empty());
}

void tst_ResourceUses::treeOfFiles_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("tree");
    QTest::newRow("folders first, then files, each by name")
        << QStringList{"res/layout/main.xml", "AndroidManifest.xml", "res/drawable/b.png", "res/drawable/a.png"}
        << "res(drawable(a.png b.png) layout(main.xml)) AndroidManifest.xml";
    QTest::newRow("files straight in res/ beside its folders")
        << QStringList{"res/x.bin", "res/raw/y.bin"} << "res(raw(y.bin) x.bin)";
    QTest::newRow("an empty part of a path makes no folder")
        << QStringList{"res//a.png", "res/raw//b"} << "res(raw(b) a.png)";
    QTest::newRow("a name twice in the archive, twice in its folder")
        << QStringList{"res/a.png", "res/a.png"} << "res(a.png a.png)";
    QTest::newRow("a path 2,000 folders deep")
        << QStringList{"res/" + QString("d/").repeated(2000) + "x"}
        << "res(" + QString("d(").repeated(2000) + "x" + QString(")").repeated(2000) + ")";
    QTest::newRow("nothing") << QStringList{} << "";
}

void tst_ResourceUses::treeOfFiles()
{
    QFETCH(QStringList, files);
    QFETCH(QString, tree);
    std::vector<std::string> paths;
    for (const QString& file : files)
        paths.push_back(file.toStdString());
    const ResourceTable none;
    const ResourceTree made(none, paths);
    QCOMPARE(outline(made, none), tree);
    QCOMPARE(made.empty(), files.isEmpty());
    for (const std::string& path : paths) {
        const std::optional<uint32_t> node = made.FileNode(path);
        QVERIFY(node);
        QCOMPARE(made.path(made.node(*node)), path);
    }
}

// Every file under its folders, every entry under its type, one leaf per
// value as aapt counts them (its values and bags per configuration), and
// every node its parent's child at its row.
void tst_ResourceUses::treeOfARealApp()
{
    const AppSession& app = *settings().app;
    const ResourceTree& tree = app.resourceTree();
    const ResourceTable& table = app.resources();
    std::map<ResourceNode::Kind, int> kinds;
    for (uint32_t n = 1; n < tree.size(); ++n) {
        const ResourceNode& node = tree.node(n);
        ++kinds[node.kind];
        QCOMPARE(tree.child(node.parent, node.row), n);
        if (node.kind == ResourceNode::Kind::File) {
            std::string path = tree.name(node);
            for (uint32_t up = node.parent; up != ResourceTree::kRoot; up = tree.node(up).parent)
                path = tree.name(tree.node(up)) + '/' + path;
            QCOMPARE(path, tree.path(node));
        }
        if (node.kind == ResourceNode::Kind::Entry)
            QCOMPARE(tree.EntryNode(table.entries()[node.item].id), std::optional<uint32_t>(n));
    }
    int aaptValues = 0;
    for (const std::string& line : gzLines(QStringLiteral(CORVANE_FIXTURES "/resources/settings.table.gz")))
        aaptValues += line.rfind("V ", 0) == 0 || line.rfind("B ", 0) == 0 ? 1 : 0;
    QCOMPARE(kinds[ResourceNode::Kind::File], int(ResourceFiles(app.file()).size()));
    QCOMPARE(kinds[ResourceNode::Kind::Entry], int(table.entries().size()));
    QCOMPARE(kinds[ResourceNode::Kind::Value], aaptValues);
    const auto top = [&](uint32_t row) { return outline(tree, table, tree.child(ResourceTree::kRoot, row)); };
    QVERIFY2(top(0).startsWith("res(") && top(0).contains("layout(custom_dialog.xml main.xml"), qPrintable(top(0)));
    QCOMPARE(top(1), QStringLiteral("AndroidManifest.xml"));
    QVERIFY(top(2).startsWith("attr(alpha(0) buttonSize(0)"));

    const QByteArray dex = readAll(realFixture("settings-classes4.dex"));
    const Expected<std::unique_ptr<AppSession>> bare = AppSession::OpenBytes(viewOf(dex), "classes.dex");
    QVERIFY(bare && (*bare)->resourceTree().empty());
}

QTEST_GUILESS_MAIN(tst_ResourceUses)
// A folder costs what its own name is long, not its whole path: a name of
// 64 KB, as deep as a zip name goes, makes its folders at once.
void tst_ResourceUses::aPathAsDeepAsAZipNameAllows()
{
    const std::string path = "res/" + QString("d/").repeated(32'000).toStdString() + "x";
    const ResourceTable none;
    const ResourceTree made(none, {path, path.substr(0, path.size() - 1) + "y"});
    QCOMPARE(made.size(), size_t(1 + 1 + 32'000 + 2));  // the root, res, the folders, two files
    const std::optional<uint32_t> node = made.FileNode(path);
    QVERIFY(node);
    QCOMPARE(made.path(made.node(*node)), path);
}

// Two entries of one name in the archive are one file, its first entry: in
// the tree and in the index of what the XML files name.
void tst_ResourceUses::aNameTwiceInTheArchiveIsOneFile()
{
    const QByteArray dex = readAll(QStringLiteral(CORVANE_FIXTURES "/refs/refs.dex"));
    const QByteArray archive = buildZip({{"classes.dex", dex},
                                         {"res/layout/a.xml", "first"},
                                         {"res/layout/a.xml", "second"},
                                         {"res/raw/b", "x"}});
    const Expected<AppFile> app =
        OpenAppBytes({reinterpret_cast<const uint8_t*>(archive.constData()), size_t(archive.size())}, "app.apk");
    QVERIFY(app);
    QCOMPARE(CompiledXmlFiles(*app), std::vector<std::string>{"res/layout/a.xml"});
    QCOMPARE(ResourceFiles(*app), (std::vector<std::string>{"res/layout/a.xml", "res/raw/b"}));
}

#include "tst_resourceuses.moc"
