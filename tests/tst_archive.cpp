// Archives as Android reads them: one case per rule, made by changing a real
// APK or building a small archive, each either refused with its reason or
// opened with the DEX files, warnings and refusals it must give.
#include "DexSupport.h"
#include "TestSupport.h"
#include "ZipSupport.h"

#include "app/AppFile.h"

#include <QtTest/QtTest>

using namespace corvane;
using namespace testsupport;

namespace {

// Two small DEX files serve as contents for the archives built here, while other rows patch bytes
// of a real APK. rules_data() supplies each row's archive, budget and expected lines; rules()
// passes the first two to outcome(), which opens the archive and flattens the result into text
// lines, then compares those. The other two tests call OpenAppBytes() directly, to try each
// shorter prefix of an archive and to check where the bytes of a DEX file live. Archives are
// passed as views, so each QByteArray has to outlive the AppFile opened from it.
const QByteArray kDexA = readAll(realFixture("settings-classes7.dex"));
const QByteArray kDexB = readAll(realFixture("settings-classes8.dex"));

// What opening bytes gave, as lines: "refused: <reason>", "dex <name>" or
// "other <name>" per DEX file (not loaded at install), "not loaded: <reason>"
// and "warning: <text>".
QStringList outcome(const QByteArray& bytes, uint64_t budget)
{
    // A budget of 0 selects kArchiveMemoryBudget, so a row sets a figure only when the limit
    // itself is under test. The name "app.apk" comes back at the start of the refusal texts the
    // rows expect.
    const Expected<AppFile> app =
        OpenAppBytes(viewOf(bytes), "app.apk", budget ? budget : kArchiveMemoryBudget);
    if (!app)
        return {"refused: " + QString::fromStdString(app.error())};
    QStringList lines;
    for (const AppDex& dex : app->dexFiles) {
        lines << (dex.loadedAtInstall ? "dex " : "other ") + QString::fromStdString(dex.name);
        // This line is never expected: rules() fails any row whose outcome contains it. A DEX file
        // that is listed but parsed to nothing therefore can't pass as opened.
        if (dex.model().classes.empty())
            lines << "no classes in " + QString::fromStdString(dex.name);
    }
    for (const std::string& refused : app->refusedDex)
        lines << "not loaded: " + QString::fromStdString(refused);
    for (const std::string& warning : app->warnings)
        lines << "warning: " + QString::fromStdString(warning);
    return lines;
}

} // namespace

class tst_Archive : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs the two by name: it runs rules_data() first, then rules() once for each row.
    void rules_data();
    void rules();
    void everyTruncationOfAnApk();
    void dexFilesViewTheArchiveOrOwnTheirBytes();
};

void tst_Archive::rules_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<quint64>("budget");  // 0: the program's own
    // Lines of the outcome that must be there (a line "= ..." means this exact
    // DEX list, in this order: dex and other lines only).
    QTest::addColumn<QStringList>("expected");

    const QByteArray apk = readAll(realFixture("uiatest.apk"));
    const QStringList allFour{"= dex classes.dex", "dex classes2.dex", "dex classes3.dex", "dex classes4.dex"};
    // Changes one field of the entry's central directory record and leaves its local header as it
    // was, so the two disagree afterwards. The rows built with it thus also show that the central
    // values are the ones used.
    const auto patched = [&](const QByteArray& name, qsizetype field, quint32 value, int width = 4) {
        QByteArray b = apk;
        const qsizetype at = recordNamed(apk, name).at + field;
        if (width == 2)
            putU16(b, at, quint16(value));
        else
            putU32(b, at, value);
        return b;
    };
    const auto renamed = [&](const QByteArray& from, const QByteArray& to) {
        QByteArray b = apk;
        // The name follows the 46 fixed bytes of a central record. The local header keeps the old
        // name, so these rows expect names to come from the central directory.
        b.replace(recordNamed(apk, from).at + 46, from.size(), to);  // same length: nothing moves
        return b;
    };

    QTest::newRow("an APK as it is") << apk << quint64(0) << allFour;
    {
        QByteArray b = apk;
        for (const CentralRecord& record : centralRecords(apk)) {
            // Bit 0 of the flags marks an entry as encrypted. It is set in the central record and
            // at offset 6 of the local header, so neither copy contradicts the other; the OR keeps
            // the remaining flag bits.
            putU16(b, record.at + kFlags, u16At(b, record.at + kFlags) | 1);
            putU16(b, record.localAt + 6, u16At(b, record.localAt + 6) | 1);
        }
        QTest::newRow("encryption flag ignored") << b << quint64(0) << allFour;
    }
    QTest::newRow("CRC mismatch is a warning")
        << patched("classes3.dex", kCrc, 0x12345678) << quint64(0)
        << (QStringList(allFour) << "warning: classes3.dex: CRC-32 is 4afff145, not the stored 12345678; the contents are used");
    QTest::newRow("first of two names wins")
        << renamed("classes4.dex", "classes2.dex") << quint64(0)
        << QStringList{"= dex classes.dex", "dex classes2.dex", "dex classes3.dex",
                       "warning: duplicate entry name classes2.dex: the first one is used"};
    // With classes2.dex missing, the run that starts at classes.dex stops there, so classes3.dex
    // and classes4.dex become "other" despite their names. classes7.dex is listed in the place
    // classes2.dex had, not sorted by number.
    QTest::newRow("the app's DEX end at the first gap")
        << renamed("classes2.dex", "classes7.dex") << quint64(0)
        << QStringList{"= dex classes.dex", "other classes7.dex", "other classes3.dex", "other classes4.dex"};
    QTest::newRow("a DEX file anywhere is found")
        << renamed("classes4.dex", "assets/x.dex") << quint64(0)
        << QStringList{"= dex classes.dex", "dex classes2.dex", "dex classes3.dex", "other assets/x.dex"};
    {
        QByteArray b = apk;
        // The end record's signature is 0x06054b50; one changed bit keeps it from being found.
        putU32(b, endRecordAt(apk), 0x06054b51);
        QTest::newRow("salvaged from local headers without an end record")
            << b << quint64(0) << (QStringList(allFour) << "warning: the central directory cannot be read (no end of central "
                                             "directory record): entries are read from the local headers");
        QByteArray c = apk;
        // Offset 16 of the end record holds where the central directory starts. The archive's own
        // size puts that at the very end of the file, behind the end record.
        putU32(c, endRecordAt(apk) + 16, quint32(apk.size()));
        // The repeated "= " line compares the same four names again, because rules() looks up its
        // first occurrence. No warning is listed, so this row checks just the DEX list.
        QTest::newRow("salvaged when the directory lies past its end record")
            << c << quint64(0) << (QStringList(allFour) << "= dex classes.dex");
    }
    // 0x40000001 is one byte over the limit of 0x40000000. classes3.dex and classes4.dex stay
    // "dex": a file that is present but refused leaves no gap in the numbering, unlike a missing
    // name.
    QTest::newRow("declared past 1 GiB")
        << patched("classes2.dex", kUncompressedSize, 0x40000001) << quint64(0)
        << QStringList{"= dex classes.dex", "dex classes3.dex", "dex classes4.dex",
                       "not loaded: classes2.dex: it declares 1073741825 bytes, more than the 1073741824 an entry "
                       "may have"};
    // 100000000 is below the 1 GiB limit, so a different check has to refuse it. Deflate expands
    // about 1032 to 1 at best, which gives 381 bytes roughly 393000 bytes of output.
    QTest::newRow("declared past what its data can give")
        << patched("classes2.dex", kUncompressedSize, 100000000) << quint64(0)
        << QStringList{"not loaded: classes2.dex: it declares 100000000 bytes, more than its 381 compressed bytes "
                       "can hold"};
    QTest::newRow("inflating past the declared size")
        << patched("classes.dex", kUncompressedSize, 1000) << quint64(0)
        << QStringList{"= dex classes2.dex", "dex classes3.dex", "dex classes4.dex",
                       "not loaded: classes.dex: it inflates to more than its declared 1000 bytes"};
    // Too few bytes cost a warning and the file still opens, whereas too many, as in the row
    // before, refuse it.
    QTest::newRow("fewer bytes than declared")
        << patched("classes2.dex", kUncompressedSize, 600) << quint64(0)
        << (QStringList(allFour) << "warning: classes2.dex: inflates to 596 bytes, not the declared 600");
    {
        QByteArray b = apk;
        const CentralRecord record = recordNamed(apk, "classes2.dex");
        // Data starts after the 30 fixed bytes of the local header, its name and its extra field,
        // whose lengths stand at offsets 26 and 28.
        const qsizetype data = record.localAt + 30 + u16At(apk, record.localAt + 26) + u16At(apk, record.localAt + 28);
        // Deflate reads the lowest bits first: 0xFF begins a final block of type 3, which is
        // reserved, so inflating fails at once. The 40 bytes stay within the entry's 381.
        for (qsizetype i = 0; i < 40; ++i)
            b[data + i] = char(0xFF);
        QTest::newRow("damaged deflate data")
            << b << quint64(0) << QStringList{"not loaded: classes2.dex: its compressed data is damaged"};
    }
    QTest::newRow("unknown method, sizes equal: stored")
        << buildZip({{"classes.dex", kDexA, false, 99}}) << quint64(0) << QStringList{"= dex classes.dex"};
    // The same method number with deflated contents: the sizes now differ, so the bytes can't be
    // taken as stored.
    QTest::newRow("unknown method, sizes differ: damaged")
        << buildZip({{"classes.dex", kDexA, true, 99}, {"classes2.dex", kDexB}}) << quint64(0)
        << QStringList{"= dex classes2.dex",
                       "not loaded: classes.dex: compression method 99, whose compressed and uncompressed sizes differ"};
    {
        ZipItem longerLocalName{"classes.dex", kDexA};
        // The local name is 36 bytes long and the central one 11. Data located by the central
        // length would start 25 bytes too early, and the listed name must still be the central
        // one.
        longerLocalName.localName = "a/much/longer/local/name/classes.dex";
        QTest::newRow("the local header only says where the data starts")
            << buildZip({longerLocalName}) << quint64(0) << QStringList{"= dex classes.dex"};
    }
    QTest::newRow("a DEX file refused among others")
        << buildZip({{"classes.dex", kDexA}, {"classes2.dex", kDexA.left(50)}}) << quint64(0)
        << QStringList{"= dex classes.dex",
                       "not loaded: classes2.dex: the file holds 50 bytes, less than the 112 bytes of a header_item"};
    QTest::newRow("no DEX file opens")
        << buildZip({{"classes.dex", kDexA.left(50)}}) << quint64(0)
        << QStringList{"refused: app.apk: no DEX file of the archive opens (classes.dex: the file holds 50 bytes, "
                       "less than the 112 bytes of a header_item)"};
    QTest::newRow("no DEX file at all")
        << buildZip({{"AndroidManifest.xml", "<manifest/>"}}) << quint64(0)
        << QStringList{"refused: app.apk: the archive holds no DEX file"};
    // The reason differs from that of the next row: an archive without entries still counts as a
    // zip.
    QTest::newRow("an empty archive") << buildZip({}) << quint64(0)
                                      << QStringList{"refused: app.apk: the archive holds no DEX file"};
    QTest::newRow("neither DEX nor zip")
        << QByteArray("#!/bin/sh\necho not an app\n") << quint64(0)
        << QStringList{"refused: app.apk is neither a DEX file nor a zip archive"};
    {
        const QByteArray inner = buildZip({{"classes.dex", kDexB}, {"lib/x.dex", kDexA, false}});
        // The DEX file in here lies two levels down once other.zip is put into the outer archive.
        // The exact list below has no line for it.
        const QByteArray deeper = buildZip({{"deep.apk", buildZip({{"classes.dex", kDexA}})}});
        QTest::newRow("APKs nested one level deep, no deeper")
            << buildZip({{"classes.dex", kDexA}, {"splits/base.apk", inner}, {"other.zip", deeper, false}})
            << quint64(0)
            << QStringList{"= dex classes.dex", "other splits/base.apk!/classes.dex", "other splits/base.apk!/lib/x.dex"};
    }
    // A line break in a name would fake a line of the log or the summary.
    QTest::newRow("control characters in names are shown escaped")
        << buildZip({{"classes.dex", kDexA}, {"a\n[INFO] b\x1b.dex", kDexB}, {"c\r\n.dex", "dex\n035"}})
        << quint64(0)
        << QStringList{"= dex classes.dex", "other a\\x0a[INFO] b\\x1b.dex",
                       "not loaded: c\\x0d\\x0a.dex: the file holds 7 bytes, less than the 112 bytes of a header_item"};
    // Both entries are deflated and need memory. classes.dex takes its share first, leaving 1000
    // bytes, which is too little for classes2.dex.
    QTest::newRow("entries read at once share one budget")
        << buildZip({{"classes.dex", kDexA}, {"classes2.dex", kDexB}}) << quint64(kDexA.size() + 1000)
        << QStringList{"= dex classes.dex",
                       QStringLiteral("not loaded: classes2.dex: its %1 bytes are more than the memory left for the "
                                      "archive's entries")
                           .arg(kDexB.size())};
}

void tst_Archive::rules()
{
    QFETCH(QByteArray, bytes);
    QFETCH(quint64, budget);
    QFETCH(QStringList, expected);
    const QStringList actual = outcome(bytes, budget);
    // The anchor keeps out "warning:" and "not loaded:" lines that merely mention a DEX file.
    const QStringList dexLines = actual.filter(QRegularExpression(QStringLiteral("^(dex|other) ")));
    for (const QString& line : expected) {
        if (line.startsWith("= ")) {
            QStringList wanted{line.mid(2)};
            // The "= " line opens the list and later "dex " or "other " lines extend it; warnings
            // and refusals in between are skipped. A row without a "= " line leaves the DEX list
            // unchecked.
            for (const QString& more : expected.mid(expected.indexOf(line) + 1))
                if (more.startsWith("dex ") || more.startsWith("other "))
                    wanted << more;
            QCOMPARE(dexLines, wanted);
        } else {
            // Lines are looked up one by one, so an outcome may hold further warnings or refusals
            // without failing the row.
            QVERIFY2(actual.contains(line), qPrintable(actual.join('\n')));
        }
    }
    QVERIFY(!actual.join('\n').contains("no classes in"));
}

// An APK cut anywhere is refused with a reason or opened with what it still holds.
void tst_Archive::everyTruncationOfAnApk()
{
    // One entry is deflated and one stored, so cuts fall into both kinds of data as well as into
    // the headers and the directory.
    const QByteArray apk = buildZip({{"classes.dex", kDexA}, {"classes2.dex", kDexB, false}});
    for (qsizetype cut = 0; cut < apk.size(); ++cut) {
        const QByteArray part = apk.left(cut);
        const Expected<AppFile> app = OpenAppBytes(viewOf(part), "cut.apk");
        QVERIFY(app.ok() || !app.error().empty());
    }
}

// A stored DEX file is read where it stands in the archive; a deflated one is
// inflated into memory of its own.
void tst_Archive::dexFilesViewTheArchiveOrOwnTheirBytes()
{
    const QByteArray zip = buildZip({{"classes.dex", kDexA, false}, {"classes2.dex", kDexB}});
    const Expected<AppFile> app = OpenAppBytes(viewOf(zip), "app.zip");
    QVERIFY(app.ok());
    // A failed comparison leaves the test here, before the indexing below could go out of range.
    QCOMPARE(app->dexFiles.size(), size_t(2));
    const ByteView stored = app->dexFiles[0].bytes();
    // Checks the addresses, not just the contents: the view must start and end inside the buffer
    // of zip, which a copy would not.
    QVERIFY(stored.data >= viewOf(zip).data && stored.data + stored.size <= viewOf(zip).data + zip.size());
    QVERIFY(QByteArray(reinterpret_cast<const char*>(stored.data), qsizetype(stored.size)) == kDexA);
    const ByteView inflated = app->dexFiles[1].bytes();
    QVERIFY(QByteArray(reinterpret_cast<const char*>(inflated.data), qsizetype(inflated.size)) == kDexB);
    // The count is the sum over both DEX files.
    QCOMPARE(app->classCount(), size_t(5));
}

QTEST_MAIN(tst_Archive)
#include "tst_archive.moc"
