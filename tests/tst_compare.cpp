// Two versions of an app compared: a crafted pair with one change of each
// kind, and real releases of one app against the class and method names
// that dexdump -d lists for each (recorded in fixtures/oracle).
#include "TestSupport.h"
#include "diff/AppComparison.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QSet>
#include <QtTest/QtTest>

using namespace corvane;
using namespace testsupport;

namespace {

const QString kCompare = QStringLiteral(CORVANE_FIXTURES "/compare/");

AppComparison compare(const QString& before, const QString& after)
{
    const Expected<AppFile> old = OpenApp(before);
    const Expected<AppFile> now = OpenApp(after);
    if (!old || !now)
        qFatal("cannot open %s or %s", qPrintable(before), qPrintable(after));
    return CompareApps(*old, *now);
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

} // namespace

class tst_Compare : public QObject {
    Q_OBJECT

private slots:
    void craftedPairShowsItsFourChanges();
    void releasesAgreeWithDexdump_data();
    void releasesAgreeWithDexdump();
    void labelNamesAreLeftOut_data();
    void labelNamesAreLeftOut();
    void dumpToolTextJsonAndRefusal();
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
    QCOMPARE(comparison.classes[0].oldDex, 0);
    QCOMPARE(comparison.classes[2].oldDex, -1);  // added: only on the new side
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

void tst_Compare::labelNamesAreLeftOut_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("compared");
    QTest::newRow("goto and label") << "        goto _1a;\n    _1a:\n" << "        goto _;\n    _:\n";
    QTest::newRow("switch") << "case 0x3: goto _ff0;" << "case 0x3: goto _;";
    QTest::newRow("names stay") << "v0 = this_1a; my_ab(); _zz; a_1;" << "v0 = this_1a; my_ab(); _zz; a_1;";
    QTest::newRow("hex in a longer word") << "_1abg" << "_1abg";
}

void tst_Compare::labelNamesAreLeftOut()
{
    QFETCH(QString, text);
    QFETCH(QString, compared);
    QCOMPARE(QString::fromStdString(WithoutLabelNames(text.toStdString())), compared);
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

QTEST_MAIN(tst_Compare)
#include "tst_compare.moc"
