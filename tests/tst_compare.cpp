// Two versions of an app compared: a crafted pair with one change of each
// kind, and real releases of one app against the class and method names
// that dexdump -d lists for each (recorded in fixtures/oracle) and the
// constants they changed; lines, and the words of changed lines, aligned;
// the window's views of it.
#include "TestSupport.h"
#include "diff/AppComparison.h"
#include "diff/LineDiff.h"
#include "gui/ComparisonDialog.h"
#include "gui/ComparisonModels.h"
#include "gui/AppOverviewDialog.h"
#include "gui/ListingModel.h"
#include "gui/MainWindow.h"
#include "gui/Startup.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QSet>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTableView>

using namespace corvane;
using namespace testsupport;

namespace {

const QString kCompare = QStringLiteral(CORVANE_FIXTURES "/compare/");

std::unique_ptr<AppSession> open(const QString& path)
{
    Expected<std::unique_ptr<AppSession>> opened = AppSession::Open(path.toStdString());
    if (!opened)
        qFatal("cannot open %s", qPrintable(path));
    return std::move(*opened);
}

AppComparison compare(const QString& before, const QString& after)
{
    return CompareApps(*open(before), *open(after));
}

QString changeText(Change change)
{
    return change == Change::Added ? "+" : change == Change::Removed ? "-" : "~";
}

// "+ class Lx;" and "~ method Lx;->name(I)V" for every change.
QStringList lines(const AppComparison& comparison)
{
    QStringList shown;
    for (const ClassChange& c : comparison.classes) {
        const QString descriptor = QString::fromStdString(c.descriptor);
        shown << changeText(c.change) + " class " + descriptor;
        for (const MemberChange& m : c.members)
            shown << changeText(m.change) + (m.isMethod ? " method " : " field ") + descriptor + "->"
                    + QString::fromStdString(m.name);
    }
    return shown;
}

// The window with new.dex open (a copy in dir) and compared with old.dex.
bool openNewComparedWithOld(const QTemporaryDir& dir, Corvane& window)
{
    QFile::copy(kCompare + "new.dex", dir.filePath("new.dex"));
    return window.OpenFile(dir.filePath("new.dex")) && window.CompareWith(kCompare + "old.dex");
}

} // namespace

class tst_Compare : public QObject {
    Q_OBJECT

private slots:
    void craftedPairShowsItsFourChanges();
    void releasesAgreeWithDexdump_data();
    void releasesAgreeWithDexdump();
    void changedConstantsHaveBothValues_data();
    void changedConstantsHaveBothValues();
    void labelNamesAreLeftOut();
    void dumpToolTextJsonAndRefusal();
    void linesAlign_data();
    void linesAlign();
    void replacedLinesPair_data();
    void replacedLinesPair();
    void differingWords_data();
    void differingWords();
    void windowShowsChangesAndBothListings();
    void changesAreNamedAsTheWindowNamesThem();
    void sizeColumnsFitTheirTitles();
    void sideBySidePanesScrollTogetherAndShowWholeRows();
    void olderSideLeadsWithinTheOlderVersion();
    void comparisonAskedAtStartComesFirst();
};

// A changed method body, a changed field type and a renamed class; the class
// whose code moved in the file is no change.
void tst_Compare::craftedPairShowsItsFourChanges()
{
    const AppComparison comparison = compare(kCompare + "old.dex", kCompare + "new.dex");
    QCOMPARE(lines(comparison), (QStringList{"~ class Lc/Changed;", "~ method Lc/Changed;->work()I",
                                             "~ class Lc/Fields;", "~ field Lc/Fields;->count",
                                             "+ class Lc/NewName;", "+ method Lc/NewName;->answer()I",
                                             "- class Lc/OldName;", "- method Lc/OldName;->answer()I"}));
    QCOMPARE(comparison.classCounts.added, 1u);
    QCOMPARE(comparison.classCounts.removed, 1u);
    QCOMPARE(comparison.classCounts.changed, 2u);
    QVERIFY(!comparison.classes[0].headerChanged);
    QVERIFY(comparison.classes[0].older && comparison.classes[0].older->dex == 0);
    QVERIFY(!comparison.classes[2].older);  // added: only on the new side
    // An instance field has no initial value to change.
    const MemberChange& count = comparison.classes[1].members[0];
    QCOMPARE(count.target.kind, TargetKind::Field);
    QVERIFY(!count.initialValues);
}

void tst_Compare::releasesAgreeWithDexdump_data()
{
    QTest::addColumn<QString>("older");
    QTest::newRow("8.0.0 to 8.0.10") << "8.0.0";
    QTest::newRow("8.0.9 to 8.0.10") << "8.0.9";
}

// Classes and methods added and removed are those of the two dexdump listings.
void tst_Compare::releasesAgreeWithDexdump()
{
    QFETCH(QString, older);
    const AppComparison comparison =
        compare(realFixture("settings-" + older + ".apk"), realFixture("settings.apk"));
    QSet<QString> ours;
    for (const QString& line : lines(comparison)) {
        if (!line.startsWith('~') && !line.contains(" field "))
            ours << line;
    }
    QSet<QString> expected;
    for (const QString& line :
         QString::fromUtf8(readAll(QStringLiteral(CORVANE_FIXTURES "/oracle/settings-%1-to-8.0.10.names").arg(older)))
             .split('\n', Qt::SkipEmptyParts))
        expected << line;
    QCOMPARE(ours, expected);
    // The release always changes its version fields.
    QVERIFY(lines(comparison).contains("~ field Lio/appium/settings/BuildConfig;->VERSION_NAME"));
}

void tst_Compare::changedConstantsHaveBothValues_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("older");
    QTest::addColumn<QString>("newer");
    QTest::newRow("version name") << "VERSION_NAME" << "\"8.0.9\"" << "\"8.0.10\"";
    QTest::newRow("version code") << "VERSION_CODE" << "191" << "192";
}

// A changed static field's initial values on each side, as its listing writes them.
void tst_Compare::changedConstantsHaveBothValues()
{
    QFETCH(QString, field);
    QFETCH(QString, older);
    QFETCH(QString, newer);
    const AppComparison comparison = compare(realFixture("settings-8.0.9.apk"), realFixture("settings.apk"));
    const auto buildConfig =
        std::find_if(comparison.classes.begin(), comparison.classes.end(),
                     [](const ClassChange& c) { return c.descriptor == "Lio/appium/settings/BuildConfig;"; });
    QVERIFY(buildConfig != comparison.classes.end());
    const auto member = std::find_if(buildConfig->members.begin(), buildConfig->members.end(),
                                     [&](const MemberChange& m) { return m.name == field.toStdString(); });
    QVERIFY(member != buildConfig->members.end());
    QVERIFY(member->initialValues);
    QCOMPARE(QString::fromStdString(member->initialValues->older.value_or("-")), older);
    QCOMPARE(QString::fromStdString(member->initialValues->newer.value_or("-")), newer);
}

// Exactly the label names that the writer put on a row become "_": the
// label of pick's "if" and the jump to it, nothing else.
void tst_Compare::labelNamesAreLeftOut()
{
    const std::unique_ptr<AppSession> app = open(kCompare + "old.dex");
    const std::optional<ClassRef> moved = app->FindClass("Lc/Moved;");
    QVERIFY(moved);
    const RenderedClass rendered = app->RenderClass(moved->dex, moved->classIndex);
    const std::vector<std::string> compared = LinesWithoutLabelNames(rendered);
    const QStringList lines = QString::fromStdString(rendered.text).split('\n');
    QCOMPARE(int(compared.size()), lines.size());
    QStringList changed;
    for (int r = 0; r < lines.size(); ++r) {
        if (lines[r].toStdString() != compared[size_t(r)])
            changed << QString::fromStdString(compared[size_t(r)]).trimmed();
    }
    QCOMPARE(changed, (QStringList{"goto _;", "_:"}));
}

void tst_Compare::dumpToolTextJsonAndRefusal()
{
    QProcess dump;
    dump.start(QStringLiteral(CORVANE_DUMP_BINARY), {"--compare", kCompare + "old.dex", kCompare + "new.dex"});
    QVERIFY(dump.waitForFinished(30000));
    QCOMPARE(dump.exitCode(), 0);
    const QString text = QString::fromUtf8(dump.readAllStandardOutput());
    QVERIFY2(text.startsWith("~ class Lc/Changed;\n    ~ method work()I\n"), qPrintable(text));
    QVERIFY(text.contains("classes: 1 added, 1 removed, 2 changed; methods: 1 added, 1 removed, 1 changed; "
                          "fields: 0 added, 0 removed, 1 changed\n"));

    dump.start(QStringLiteral(CORVANE_DUMP_BINARY), {"--compare", kCompare + "old.dex", kCompare + "new.dex", "--json"});
    QVERIFY(dump.waitForFinished(30000));
    const QJsonObject json = QJsonDocument::fromJson(dump.readAllStandardOutput()).object();
    QCOMPARE(json.value("classes").toArray().size(), 4);
    QCOMPARE(json.value("totals").toObject().value("classes").toObject().value("changed").toInt(), 2);

    QTemporaryDir dir;
    writeAll(dir.filePath("junk.apk"), "not an app");
    dump.start(QStringLiteral(CORVANE_DUMP_BINARY), {"--compare", kCompare + "old.dex", dir.filePath("junk.apk")});
    QVERIFY(dump.waitForFinished(30000));
    QCOMPARE(dump.exitCode(), 1);
    QVERIFY(dump.readAllStandardError().contains("file not loaded"));
}

void tst_Compare::linesAlign_data()
{
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<QStringList>("right");
    QTest::addColumn<QString>("rows");  // per row: "=" both, "<" left only, ">" right only
    QTest::newRow("same") << QStringList{"a", "b"} << QStringList{"a", "b"} << "==";
    QTest::newRow("one changed") << QStringList{"a", "b", "c"} << QStringList{"a", "x", "c"} << "=<>=";
    QTest::newRow("added in the middle") << QStringList{"a", "c"} << QStringList{"a", "b", "c"} << "=>=";
    QTest::newRow("removed at the end") << QStringList{"a", "b"} << QStringList{"a"} << "=<";
    QTest::newRow("empty left") << QStringList{} << QStringList{"a"} << ">";
    QTest::newRow("moved block") << QStringList{"m", "a", "b", "z"} << QStringList{"a", "b", "m", "z"} << "<==>=";
}

void tst_Compare::linesAlign()
{
    QFETCH(QStringList, left);
    QFETCH(QStringList, right);
    QFETCH(QString, rows);
    std::vector<std::string> storage[2];
    std::vector<std::string_view> views[2];
    for (int side = 0; side < 2; ++side) {
        for (const QString& line : side == 0 ? left : right)
            storage[side].push_back(line.toStdString());
        views[side].assign(storage[side].begin(), storage[side].end());
    }
    QString shown;
    int l = 0, r = 0;
    for (const AlignedRow& row : AlignLines(views[0], views[1])) {
        shown += row.same() ? '=' : row.left >= 0 ? '<' : '>';
        // Every line once, in order.
        if (row.left >= 0)
            QCOMPARE(row.left, l++);
        if (row.right >= 0)
            QCOMPARE(row.right, r++);
        if (row.same())
            QCOMPARE(views[0][size_t(row.left)], views[1][size_t(row.right)]);
    }
    QCOMPARE(shown, rows);
    QCOMPARE(l, left.size());
    QCOMPARE(r, right.size());
}

void tst_Compare::replacedLinesPair_data()
{
    QTest::addColumn<QString>("aligned");  // per row: "=" both, "<" left only, ">" right only
    QTest::addColumn<QString>("paired");   // the same, and "~" for a line beside the one that replaced it
    QTest::newRow("same") << "==" << "==";
    QTest::newRow("one replaced") << "=<>=" << "=~=";
    QTest::newRow("two by one") << "=<<>=" << "=~<=";
    QTest::newRow("one by three") << "<>>>" << "~>>";
    QTest::newRow("interleaved run") << "<><>" << "~~";
    QTest::newRow("only removed") << "=<<=" << "=<<=";
    QTest::newRow("runs apart") << "<>=><" << "~=~";
    QTest::newRow("empty") << "" << "";
}

// A run of removed lines stands beside the run of added lines between the
// same two common lines, line by line and in order.
void tst_Compare::replacedLinesPair()
{
    QFETCH(QString, aligned);
    QFETCH(QString, paired);
    std::vector<AlignedRow> rows;
    int l = 0, r = 0;
    for (const QChar c : aligned)
        rows.push_back({c == '>' ? -1 : l++, c == '<' ? -1 : r++});
    QString shown;
    l = r = 0;
    for (const AlignedRow& row : PairReplacedLines(rows)) {
        shown += row.same() ? '=' : row.changed ? '~' : row.left >= 0 ? '<' : '>';
        if (row.left >= 0)
            QCOMPARE(row.left, l++);
        if (row.right >= 0)
            QCOMPARE(row.right, r++);
    }
    QCOMPARE(shown, paired);
}

void tst_Compare::differingWords_data()
{
    QTest::addColumn<QString>("older");
    QTest::addColumn<QString>("newer");
    QTest::addColumn<QString>("marked");  // both rows with their differing characters in brackets
    QTest::newRow("a number") << "v0 = 0x1;" << "v0 = 0x2;" << "v0 = [0x1];|v0 = [0x2];";
    QTest::newRow("two places") << "a.f(v1, v2);" << "a.g(v1, v3);" << "a.[f](v1, [v2]);|a.[g](v1, [v3]);";
    QTest::newRow("a word added") << "return v0;" << "return this v0;" << "return v0;|return [this ]v0;";
    QTest::newRow("all") << "abc" << "x.y" << "[abc]|[x.y]";
    QTest::newRow("same") << "same" << "same" << "same|same";
    QTest::newRow("an empty side") << "" << "new" << "|[new]";
    QTest::newRow("non-ASCII name") << "\u00e9t\u00e9 = 1" << "\u00e9t\u00e9 = 2"
                                    << "\u00e9t\u00e9 = [1]|\u00e9t\u00e9 = [2]";
}

// The words two paired rows do not share, neighbours joined.
void tst_Compare::differingWords()
{
    QFETCH(QString, older);
    QFETCH(QString, newer);
    QFETCH(QString, marked);
    const ChangedWords words = DifferingWords(older, newer);
    const auto mark = [](QString row, const TextSpans& spans) {
        for (auto span = spans.rbegin(); span != spans.rend(); ++span)
            row.insert(span->start + span->length, ']').insert(span->start, '[');
        return row;
    };
    QCOMPARE(mark(older, words.older) + '|' + mark(newer, words.newer), marked);
}

// The window compares the open file with another version: the changes by
// package with their counts and a filter, a class's two listings side by
// side with its change found, and a row of the open version leads there.
void tst_Compare::windowShowsChangesAndBothListings()
{
    ForgetWindowSettings();
    QTemporaryDir dir;
    Corvane window;
    QVERIFY(openNewComparedWithOld(dir, window));
    ComparisonDialog* dialog = window.comparison();
    QVERIFY(dialog && dialog->isVisible());
    const QStandardItemModel& changes = dialog->changes();
    QCOMPARE(changes.rowCount(), 1);
    QCOMPARE(changes.item(0, 0)->text(), QStringLiteral("c"));
    QCOMPARE(changes.item(0, 1)->text(), QStringLiteral("+1 -1 ~2"));

    dialog->filter().ShowOnly("added");
    const QModelIndex package = dialog->filter().index(0, 0);
    QCOMPARE(dialog->filter().rowCount(package), 1);
    QCOMPARE(dialog->filter().index(0, 0, package).data().toString(), QStringLiteral("c.NewName"));
    dialog->filter().ShowOnly(QString());
    QCOMPARE(dialog->filter().rowCount(dialog->filter().index(0, 0)), 4);

    dialog->ShowClass(0);  // c.Changed
    const SideBySideModel* pair = dialog->sideBySide();
    QVERIFY(pair);
    const int first = pair->NextChange(-1, 1);
    QVERIFY(first >= 0);
    QCOMPARE(pair->NextChange(first, 1), -1);  // one change only
    // The old value's row beside the new one's, each with its changed word.
    const int row = first;
    const QString older = pair->index(row, 0).data().toString(), newer = pair->index(row, 1).data().toString();
    QVERIFY2(older.contains("0x1") && newer.contains("0x2"), qPrintable(older + " | " + newer));
    const TextSpans olderWords = pair->index(row, 0).data(ChangedSpansRole).value<TextSpans>();
    QCOMPARE(olderWords.size(), 1);
    QCOMPARE(older.mid(olderWords[0].start, olderWords[0].length), QStringLiteral("0x1"));
    QVERIFY(pair->index(row, 0).data(Qt::BackgroundRole).isValid());
    QVERIFY(!pair->index(0, 0).data(Qt::BackgroundRole).isValid());  // a row both hold is the view's own dark
    emit dialog->findChild<QTableView*>("sideBySideView")->activated(pair->index(row, 1));
    QCOMPARE(window.listing().headerData(0, Qt::Horizontal).toString(), QStringLiteral("c.Changed"));
    QVERIFY(window.listing().RowText(int(window.here()->row)).contains("0x2"));
}

// Classes and members by the names the window gives them, their descriptors in tooltips.
void tst_Compare::changesAreNamedAsTheWindowNamesThem()
{
    ForgetWindowSettings();
    QTemporaryDir dir;
    Corvane window;
    QVERIFY(openNewComparedWithOld(dir, window));
    const QStandardItemModel& changes = window.comparison()->changes();
    const QStandardItem* changed = changes.item(0)->child(0);
    QCOMPARE(changed->text(), QStringLiteral("c.Changed"));
    QCOMPARE(changed->toolTip(), QStringLiteral("Lc/Changed;"));
    QCOMPARE(changed->child(0)->text(), QStringLiteral("method work()"));
    QCOMPARE(changed->child(0)->toolTip(), QStringLiteral("Lc/Changed;->work()I"));
    const QStandardItem* fields = changes.item(0)->child(1);
    QCOMPARE(fields->child(0)->text(), QStringLiteral("field count"));
    QVERIFY(fields->child(0)->toolTip().startsWith("Lc/Fields;->count:"));
    QCOMPARE(fields->child(0, 1)->text(), QStringLiteral("changed"));  // no initial value to show
    const QStandardItem* removed = changes.item(0)->child(3);
    QCOMPARE(removed->text(), QStringLiteral("c.OldName"));
    QCOMPARE(removed->child(0), nullptr);  // an added or removed class lists no members
}

void tst_Compare::sizeColumnsFitTheirTitles()
{
    ForgetWindowSettings();
    QTemporaryDir dir;
    Corvane window;
    QVERIFY(openNewComparedWithOld(dir, window));
    auto* sizes = window.comparison()->findChild<QTableView*>("sizeChangesView");
    for (int column = 0; column < sizes->model()->columnCount(); ++column) {
        const QString title = sizes->model()->headerData(column, Qt::Horizontal).toString();
        QVERIFY2(sizes->horizontalHeader()->sectionSize(column)
                     > sizes->horizontalHeader()->fontMetrics().horizontalAdvance(title),
                 qPrintable(title));
    }
}

// The two sides in panes of their own that scroll together, dark, with
// columns as wide as the longest row; a constant's change shows both values.
void tst_Compare::sideBySidePanesScrollTogetherAndShowWholeRows()
{
    ForgetWindowSettings();
    QTemporaryDir dir;
    const QString newer = dir.filePath("settings.apk");
    QFile::copy(realFixture("settings.apk"), newer);
    Corvane window;
    // Cancelled from its progress, a comparison shows nothing; asked again, it shows.
    QVERIFY(window.OpenFile(newer));
    window.setOpenCancel([](OpenStep) { return true; });
    QVERIFY(!window.CompareWith(realFixture("settings-8.0.9.apk")));
    QVERIFY(!window.comparison() || !window.comparison()->isVisible());
    window.setOpenCancel({});
    QVERIFY(window.CompareWith(realFixture("settings-8.0.9.apk")));
    ComparisonDialog* dialog = window.comparison();
    const QList<QStandardItem*> buildConfig = dialog->changes().findItems("io.appium.settings.BuildConfig",
                                                                           Qt::MatchRecursive);
    QCOMPARE(buildConfig.size(), 1);
    QString versionName;
    for (int r = 0; r < buildConfig[0]->rowCount(); ++r) {
        if (buildConfig[0]->child(r)->text() == "field VERSION_NAME")
            versionName = buildConfig[0]->child(r, 1)->text();
    }
    QCOMPARE(versionName, QStringLiteral("changed: \"8.0.9\" \u2192 \"8.0.10\""));

    dialog->ShowClass(buildConfig[0]->data(ClassChangeRole).toInt());
    auto* older = dialog->findChild<QTableView*>("sideBySideView");
    auto* newerPane = dialog->findChild<QTableView*>("sideBySideNewerView");
    QVERIFY(older && newerPane && older->isVisible() && newerPane->isVisible());
    QVERIFY(older->isColumnHidden(1) && !older->isColumnHidden(0));
    QVERIFY(newerPane->isColumnHidden(0) && !newerPane->isColumnHidden(1));
    QCOMPARE(older->palette().color(QPalette::Base), QColor(31, 31, 39));
    const int longest = dialog->sideBySide()->longestRow();
    for (QTableView* pane : {older, newerPane}) {
        const int column = pane == older ? 0 : 1;
        QVERIFY(pane->columnWidth(column) >= longest * QFontMetricsF(pane->font()).horizontalAdvance('M'));
        QVERIFY(pane->columnWidth(column) >= pane->viewport()->width());
    }
    // A row as long as the pane's width needs scrolls; the other pane follows.
    dialog->findChild<QDialog*>("sideBySideDialog")->resize(400, 300);
    QTRY_VERIFY(older->horizontalScrollBar()->maximum() > 0);
    older->horizontalScrollBar()->setValue(older->horizontalScrollBar()->maximum() / 2);
    QCOMPARE(newerPane->horizontalScrollBar()->value(), older->horizontalScrollBar()->value());
    newerPane->verticalScrollBar()->setValue(3);
    QCOMPARE(older->verticalScrollBar()->value(), 3);
    // The keys move the one current row from either pane, and it stays in sight in both.
    const int sideways = newerPane->horizontalScrollBar()->value();
    for (QTableView* pane : {newerPane, older}) {
        const int row = older->currentIndex().row();
        QTest::keyClick(pane, Qt::Key_Down);
        QCOMPARE(older->currentIndex().row(), row + 1);
        QCOMPARE(newerPane->currentIndex().row(), row + 1);
    }
    QTest::keyClick(newerPane, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(older->currentIndex().row(), dialog->sideBySide()->rowCount() - 1);
    QCOMPARE(older->verticalScrollBar()->value(), older->verticalScrollBar()->maximum());
    QCOMPARE(newerPane->horizontalScrollBar()->value(), sideways);  // going to a row keeps what was scrolled to
}

// On the older side a call leads to the called method's definition in the
// older version, and a method's heading to every use of it there.
void tst_Compare::olderSideLeadsWithinTheOlderVersion()
{
    ForgetWindowSettings();
    QTemporaryDir dir;
    Corvane window;
    QVERIFY(openNewComparedWithOld(dir, window));
    ComparisonDialog* dialog = window.comparison();
    dialog->ShowClass(0);  // c.Changed, whose same() calls c.Moved.twice
    const auto rowHolding = [&](const QString& text) {
        for (int r = 0; r < dialog->sideBySide()->rowCount(); ++r)
            if (dialog->sideBySide()->index(r, 0).data().toString().contains(text))
                return r;
        return -1;
    };
    const int call = rowHolding("c.Moved->twice(");
    QVERIFY(call >= 0);
    dialog->GoToOlderDefinition(call);
    QVERIFY(dialog->shownPair().older && dialog->shownPair().older->dex == 0);
    QVERIFY(dialog->shownPair().newer && dialog->shownPair().newer->dex == 0);
    const int heading = rowHolding("public static int twice(int p1)");
    QVERIFY(heading >= 0);
    QCOMPARE(dialog->findChild<QTableView*>("sideBySideView")->currentIndex().row(), heading);

    dialog->FindOlderUsages(heading);
    QCOMPARE(dialog->olderUsages().rowCount(), 1);
    QCOMPARE(dialog->olderUsages().item(0, 0)->text(), QStringLiteral("c.Changed"));
    dialog->GoToOlderUsage(0);
    QVERIFY(dialog->sideBySide()->index(dialog->findChild<QTableView*>("sideBySideView")->currentIndex().row(), 0)
                .data().toString().contains("c.Moved->twice("));

    // A framework class is not defined in the older version, and the view says so.
    dialog->ShowClass(0);
    dialog->GoToOlderDefinition(rowHolding("extends java.lang.Object"));
    QCOMPARE(dialog->status(), QStringLiteral("Ljava/lang/Object; is not defined in the older version"));
}

// corvane OLD NEW: the comparison stands in front; the new app's overview,
// which would show by itself after it opens, does not cover it.
void tst_Compare::comparisonAskedAtStartComesFirst()
{
    ForgetWindowSettings();
    QTemporaryDir dir;
    const QString newer = dir.filePath("settings.apk");
    QFile::copy(realFixture("settings.apk"), newer);
    std::unique_ptr<Corvane> window(StartMainWindow({"corvane", realFixture("settings-8.0.9.apk"), newer}));
    QTRY_VERIFY_WITH_TIMEOUT(window->comparison() && window->comparison()->isVisible(), 60000);
    QTest::qWait(200);  // what the open left to do once the window is on screen
    QVERIFY(!window->appOverview() || !window->appOverview()->isVisible());

    // Opening another app withdraws the comparison, and its overview shows by itself.
    QVERIFY(window->OpenFile(newer));
    QVERIFY(!window->comparison()->isVisible());
    QTRY_VERIFY(window->appOverview() && window->appOverview()->isVisible());
}

QTEST_MAIN(tst_Compare)
#include "tst_compare.moc"
