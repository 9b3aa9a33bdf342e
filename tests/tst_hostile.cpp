// Hostile input: files made from valid fixtures by one mutation each, every
// truncation of small fixtures, and the fuzzer's regression cases. Every file
// is either refused with a reason or loaded with its damage marked; none may
// crash, hang or read outside the file (the sanitizer build checks that).
#include "BytecodeSupport.h"
#include "DexSupport.h"
#include "RowSupport.h"
#include "TestSupport.h"

#include "apk/ResourceTable.h"
#include "app/AppFile.h"
#include "dex/DexLoader.h"
#include "dex/Integrity.h"
#include "listing/ListingFolder.h"
#include "listing/ClassRendering.h"
#include "listing/ListingFile.h"
#include "listing/ListingWriter.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDirIterator>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

using namespace corvane;
using namespace testsupport;

namespace {

// What open() learns from one file. When loaded is false only error is filled in; when it is true
// error stays empty and the other fields cover all classes of the file together.
struct Outcome {
    bool loaded = false;
    QString error;
    QMap<QString, QByteArray> listings;  // by class name
    bool referencesOutside = false;      // a recorded reference stands past its listing's rows
    std::string rowsDisagree;            // how a class rendered with its rows disagrees with its listing
    // The writer's own count of damage, read once after the last class, so it sums over the whole
    // file.
    uint64_t damaged = 0;
};

// Each reference recorded for the class just written stands on one of its rows, in row order.
bool referencesStayInside(const ListingWriter& writer, const std::string& listing)
{
    // A listing with n line feeds has n + 1 rows, the last being what follows the final line feed,
    // so valid row numbers run from 0 to n. The span read below belongs to the writer's latest
    // WriteClass(), so this check has to come before the next class is written.
    const uint32_t rows = uint32_t(std::count(listing.begin(), listing.end(), '\n')) + 1;
    const RecordedReferences& recorded = *writer.recorder().recorded();
    const ClassReferenceSpan& span = writer.lastClassReferences();
    uint32_t last = 0;
    for (uint32_t k = span.usesBegin; k < span.usesEnd; ++k) {
        // Uses may share a row but may not step back: rows 3, 3, 7 pass, 3, 7, 5 fail.
        if (recorded.uses[k].row >= rows || recorded.uses[k].row < last)
            return false;
        last = recorded.uses[k].row;
    }
    // Definitions are held to the row limit alone; their order is not compared.
    for (uint32_t k = span.definitionsBegin; k < span.definitionsEnd; ++k) {
        if (recorded.definitions[k].row >= rows)
            return false;
    }
    return true;
}

Outcome open(const QByteArray& bytes)
{
    Outcome o;
    const LoadedBytes loaded(bytes);
    if (!loaded.ok()) {
        o.error = loaded.error();
        return o;
    }
    o.loaded = true;
    const DexModel& model = loaded.model();
    ListingWriter writer(loaded.view(), model);
    // Recording is switched on before the first WriteClass(), since referencesStayInside() reads
    // the recorder after each class.
    writer.RecordReferences();
    const Names names(model);
    for (uint32_t k = 0; k < model.classes.size(); ++k) {
        std::string out;
        writer.WriteClass(k, out);
        if (!referencesStayInside(writer, out))
            o.referencesOutside = true;
        // Each class is rendered a second way, by RenderClass(), and the two results are held
        // against each other. Only the first disagreement is kept, but rendering goes on for the
        // remaining classes, so that each of them is still exercised.
        const RenderedClass rendered = RenderClass(loaded.view(), names, k);
        // A differing text counts as a disagreement unless the writer's listing was cut short; in
        // that case, as when the texts are equal, the rendering is checked against its own rows.
        if (o.rowsDisagree.empty())
            o.rowsDisagree = rendered.text != out && !CutShort(out) ? "another text" : RowsDisagreement(rendered);
        // A mutated class_idx can point past the type table, so it is checked before use and the
        // class is then filed by position, as "#0" for the first. Two classes of the same name
        // share one key, and the later listing replaces the earlier.
        const uint32_t type = model.classes[k].class_idx;
        const QString name = type < model.types.size() ? QString::fromStdString(model.types[type].name)
                                                       : QStringLiteral("#%1").arg(k);
        o.listings.insert(name, QByteArray::fromStdString(out));
    }
    o.damaged = writer.stats().damaged;
    return o;
}

// The stored checksum and signature made right again after a mutation.
void fixIntegrity(QByteArray& bytes)
{
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.constData());
    const auto sha = ComputeSha1(p, size_t(bytes.size()), u32At(bytes, kFileSize));
    std::copy(sha.begin(), sha.end(), bytes.begin() + kSignature);
    putU32(bytes, kChecksum, ComputeAdler32(p, size_t(bytes.size()), u32At(bytes, kFileSize)));
}

QByteArray uleb(quint32 v)
{
    // Seven bits go into each byte, lowest first, with the top bit set while more follow: 256
    // becomes 80 02. The loop tests at its end, so 0 still gives one byte.
    QByteArray out;
    do {
        quint8 b = v & 0x7F;
        v >>= 7;
        out.append(char(v ? b | 0x80 : b));
    } while (v);
    return out;
}

// Offset of the first item of a map type, or 0.
quint32 firstOfType(const QByteArray& bytes, quint16 type)
{
    // The map starts with its entry count, followed by entries of 12 bytes: a 16-bit type, 16
    // unused bits, a size and an offset. The cast keeps the type and drops the unused half, and
    // the offset stands 8 bytes into the entry. Nothing is checked against the file's end, so this
    // is for intact files.
    const quint32 map = u32At(bytes, kMapOff);
    for (quint32 i = 0, n = u32At(bytes, map); i < n; ++i) {
        if (quint16(u32At(bytes, map + 4 + 12 * i)) == type)
            return u32At(bytes, map + 4 + 12 * i + 8);
    }
    return 0;
}

// The cases below quote this file's counts (138 strings, 31 prototypes) and rely on its second
// class having static fields, so another base file would need them adapted.
const QString kBase = QStringLiteral("settings-classes4.dex");

} // namespace

// Each slot ending in _data fills the table from which the slot of the same name fetches its row;
// that slot then runs once per row. The mutated files come from buildCases(), which both
// mutations() and dumpToolExitsCleanly() go through, so a new case there is tested in the process
// and through the tool.
class tst_Hostile : public QObject {
    Q_OBJECT

private slots:
    void mutations_data();
    void mutations();
    void everyTruncation_data();
    void everyTruncation();
    void hostileClassNamesStayInTheFolder();
    void fuzzRegressions_data();
    void fuzzRegressions();
    void damageThePlatformRefuses_data();
    void damageThePlatformRefuses();
    void dumpToolExitsCleanly();

private:
    static QList<QPair<QString, QByteArray>> cases();
};

// name, bytes, expectation: "refused:<text>", "loaded", "loaded:<marker>", or "any"
static QList<std::tuple<QString, QByteArray, QString>> buildCases()
{
    QList<std::tuple<QString, QByteArray, QString>> list;
    const QByteArray good = readAll(realFixture(kBase));
    const quint32 size = quint32(good.size());
    auto add = [&](const QString& name, QByteArray bytes, const QString& expect, bool fix = true) {
        // The checksum, signature and file_size lie in the 112-byte header, so a shorter file is
        // left as it is. Cases that pass false for fix keep the stored values, which then no
        // longer match the changed bytes.
        if (fix && bytes.size() >= 112)
            fixIntegrity(bytes);
        list.append({name, bytes, expect});
    };
    // Overwrites four bytes in a copy, leaving the length and all other offsets alone.
    auto patched = [&](qsizetype at, quint32 value) {
        QByteArray b = good;
        putU32(b, at, value);
        return b;
    };
    // Puts new data behind the original file, turns the 32-bit offset at pointerAt to it and
    // raises file_size to match. Existing items do not move, so damage seen later comes from the
    // new data and not from shifted offsets.
    auto appended = [&](const QByteArray& tail, qsizetype pointerAt) {
        QByteArray b = good;
        const quint32 at = quint32(b.size());
        b += tail;
        putU32(b, pointerAt, at);
        putU32(b, kFileSize, quint32(b.size()));
        return b;
    };
    const quint32 classDefs = u32At(good, kClassDefsOff);
    const quint32 map = u32At(good, kMapOff);
    // 0x2001 is the map's type for code items; the result is 0 if the map names none.
    const quint32 code = firstOfType(good, 0x2001);

    // Header and file size.
    add("truncated header", good.left(60), "refused:less than the 112 bytes", false);
    add("truncated tables", good.left(1500), "refused:run past the end of the file", false);
    add("truncated data", good.left(6000), "any", false);
    // The version is stored as text after the first four bytes of the magic. Written low byte
    // first, 0x00393930 gives 30 39 39 00, which is "099" and its zero; the next case gives "0a8",
    // where a letter stands among the digits.
    add("unknown version 099", patched(4, 0x00393930u), "loaded");
    add("odd version 0a8", patched(4, 0x00386130u), "refused:header_item magic");
    add("file_size above", patched(kFileSize, size * 4), "loaded", false);
    add("file_size below", patched(kFileSize, 200), "loaded", false);
    add("header_size small", patched(kHeaderSize, 0x20), "refused:header_size 0x20");
    add("header_size huge", patched(kHeaderSize, 0xFFFFFFF0u), "refused:header_size 0xfffffff0");
    add("reverse endian tag", patched(kEndianTag, 0x78563412), "loaded");
    add("zero endian tag", patched(kEndianTag, 0), "loaded");

    // Id tables.
    add("string_ids past the end", patched(kStringIdsOff, size - 8), "refused:string_ids (138 entries");
    // The next three cases aim at sums that wrap in 32 bits. For instance, 31 prototypes of 12
    // bytes take 372 bytes, and from 0xFFFFFFF0 they would seem to end at 356, near the start of
    // the file.
    add("type_ids count near 2^32", patched(kTypeIdsSize, 0xFFFFFFFFu), "refused:type_ids (4294967295 entries");
    add("proto_ids offset near 2^32", patched(kProtoIdsOff, 0xFFFFFFF0u), "refused:proto_ids (31 entries at 0xfffffff0)");
    add("class_defs count near 2^32", patched(kClassDefsSize, 0xFFFFFFFEu), "refused:class_defs (4294967294 entries");
    // string_ids[0] stands at 0x70, directly behind the 112-byte header.
    add("string data past the end", patched(0x70, size + 5), "refused:string_ids[0] string_data_off");
    add("descriptor index out of range", patched(u32At(good, kTypeIdsOff), 0xFFFFFF), "refused:type_ids[0].descriptor_idx");

    // Map list.
    add("map_off past the end", patched(kMapOff, size + 100), "refused:map_list at");
    add("map_off misaligned", patched(kMapOff, map + 1), "any");
    add("map size huge", patched(map, 0x40000000), "refused:map_list (1073741824 entries");
    {
        QByteArray b = good;
        putU16(b, map + 4 + 12, 0x0000);  // a second header_item entry
        add("duplicate map type", b, "loaded");
        // The copy still has the second header_item entry, so this case carries both changes. The
        // third entry's type lies 24 bytes after the first's.
        putU16(b, map + 4 + 24, 0xBEEF);
        add("unknown map type", b, "loaded");
    }

    // Strings.
    {
        QByteArray b = good;
        // The added 1 skips the length in front of the characters, which takes one byte for
        // strings of fewer than 128 UTF-16 units.
        const quint32 data = u32At(good, 0x70 + 4 * 50) + 1;  // string 50's bytes
        b[data] = char(0xFF);
        b[data + 1] = char(0xC0);
        add("invalid MUTF-8", b, "loaded");
    }
    {
        QByteArray b = good;
        // The first 'x' is read as the length, 0x78 or 120, and the second as the only character
        // before the file ends, so no terminating zero can be found.
        b[size - 1] = 'x';
        b[size - 2] = 'x';
        putU32(b, 0x70, size - 2);
        add("string without its 0 at the end of the file", b, "refused:string_ids[0] string_data_off");
    }

    // Class definitions and class data.
    add("class_idx out of range", patched(classDefs, 0xFFFF), "loaded:bad data: type index 0xffff");
    // A class definition takes 32 bytes, with the superclass at 8, interfaces at 12, annotations
    // at 20, class data at 24 and static values at 28. Offsets with a further 32 added reach the
    // second class.
    add("superclass out of range", patched(classDefs + 8, 0x7777), "loaded:bad data: type index 0x7777");
    // Following superclasses from this class leads straight back to it, so a walk without a limit
    // would not end.
    add("class its own superclass", patched(classDefs + 8, u32At(good, classDefs)), "loaded");
    {
        QByteArray b = good;
        // The second definition becomes a byte-for-byte copy of the first, so two entries name the
        // same class and share its data.
        b.replace(classDefs + 32, 32, b.mid(classDefs, 32));
        add("duplicate classes", b, "loaded");
    }
    add("class_data in the header", patched(classDefs + 32 + 24, 0x10), "any");
    add("class data running off the end", appended(QByteArray(16, char(0xFF)), classDefs + 32 + 24),
        "loaded:bad data: class_data_item");
    // The four numbers count static fields, instance fields, direct methods and virtual methods.
    // The first two claim 268435455 entries each with almost nothing behind them, so a reader must
    // not reserve memory on their word.
    add("class data counts beyond the file", appended(uleb(0x0FFFFFFF) + uleb(0x0FFFFFFF) + uleb(5) + uleb(5),
                                                      classDefs + 32 + 24),
        "loaded:bad data: class_data_item");
    add("uleb128 with too many continuation bytes", appended(QByteArray(40, char(0x80)) + QByteArray(1, 0x01) +
                                                                 QByteArray(8, 0),
                                                             classDefs + 32 + 24),
        "any");
    add("annotations off the end", patched(classDefs + 20, size + 64), "loaded:bad data: annotations_directory_item");
    add("interfaces off the end", patched(classDefs + 12, 0xFFFFFFF0u), "loaded:bad data: type_list");

    // Code items.
    if (code) {
        // In a code item tries_size stands at 6, the debug info offset at 8, insns_size at 12 and
        // the instructions from 16.
        add("insns_size 0", patched(code + 12, 0), "loaded");
        add("insns_size huge", patched(code + 12, 0x7FFFFFFF), "loaded:bad data: code_item");
        {
            QByteArray b = good;
            putU16(b, code + 16, 0x003E);  // an unused opcode
            add("unused opcode", b, "loaded");
        }
        // This write covers two 16-bit fields: the low half sets outs_size to 0 and the high half
        // sets tries_size to 0xFFFF.
        add("tries past the code", patched(code + 4, 0xFFFF0000u), "loaded:bad data: try_item");
        add("debug info past the end", patched(code + 8, 0xFFFFFF00u), "loaded:bad data: debug_info_item");
        // A debug stream that never ends: parameters, then special opcodes until the end of the file.
        add("debug info without an end",
            appended(uleb(0) + uleb(0) + QByteArray(200000, char(0x0A)), code + 8), "loaded:bad data: debug_info_item");
        // 268435455 parameter names are announced and 64 bytes follow.
        add("huge parameters_size", appended(uleb(0) + uleb(0x0FFFFFFF) + QByteArray(64, 0x01), code + 8),
            "loaded:bad data: debug_info_item");
    }

    // Deep nesting in static values and annotations.
    {
        // Each level is the two bytes 1c 01, an array holding one value, and the innermost value
        // is 1e, a null. About 200 KB of input thus asks for 100000 levels, which a reader that
        // calls itself for each level must limit before its stack runs out.
        QByteArray nested = uleb(1);  // encoded_array of one value
        for (int i = 0; i < 100000; ++i)
            nested += QByteArray::fromHex("1c01");
        nested += QByteArray::fromHex("1e");
        // Class 1 (FusedLocationProvider) has static fields.
        add("encoded arrays nested 100000 deep", appended(nested, classDefs + 32 + 28),
            "loaded:bad data: encoded_value nested too deeply");
    }
    {
        QByteArray set = QByteArray(4, 0);
        putU32(set, 0, 1);
        // A visibility byte comes first, then the type, a count of one element and that element's
        // name. Each 1d in the loop makes the element's value another annotation of the same
        // shape, until 1e closes the chain with a null.
        QByteArray item = QByteArray(1, 0x01) + uleb(0) + uleb(1) + uleb(0);
        for (int i = 0; i < 100000; ++i)
            item += QByteArray::fromHex("1d") + uleb(0) + uleb(1) + uleb(0);
        item += QByteArray::fromHex("1e");
        QByteArray dir(16, 0);
        QByteArray b = good;
        // The new data lies in a row: a directory of 16 bytes, a set of 8 and the annotation.
        // Their places are worked out beforehand because each part holds the next one's offset
        // from the start of the file. The directory's other three words stay 0, so it lists no
        // fields, methods or parameters.
        const quint32 dirAt = quint32(b.size());
        const quint32 setAt = dirAt + 16;
        const quint32 itemAt = setAt + 8;
        putU32(dir, 0, setAt);
        QByteArray setBytes(8, 0);
        putU32(setBytes, 0, 1);
        putU32(setBytes, 4, itemAt);
        b += dir + setBytes + item;
        putU32(b, classDefs + 20, dirAt);
        putU32(b, kFileSize, quint32(b.size()));
        add("annotations nested 100000 deep", b, "loaded:bad data: encoded_value nested too deeply");
    }
    {
        // Every value type code and size argument after one another.
        QByteArray values = uleb(256);
        // The low five bits of each header byte are the value type and the high three its size
        // argument, so 0 to 255 covers each pairing. Eight bytes follow because no plain number is
        // longer.
        for (int t = 0; t < 256; ++t)
            values += char(t) + QByteArray(8, 0x01);
        add("every value type and size", appended(values, classDefs + 32 + 28), "any");
    }
    return list;
}

void tst_Hostile::mutations_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expect");
    for (const auto& [name, bytes, expect] : buildCases())
        QTest::newRow(qPrintable(name)) << bytes << expect;
}

void tst_Hostile::mutations()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expect);
    // Opened once and kept for all rows, as the measure of what undamaged classes look like.
    static const Outcome clean = open(readAll(realFixture(kBase)));
    const Outcome o = open(bytes);
    QVERIFY(!o.referencesOutside);
    QVERIFY2(o.rowsDisagree.empty(), o.rowsDisagree.c_str());
    if (expect.startsWith("refused:")) {
        QVERIFY2(!o.loaded, "loaded, but should be refused");
        // mid(8) drops "refused:", leaving the text the reason must contain; mid(7) does the same
        // for "loaded:" further down.
        QVERIFY2(o.error.contains(expect.mid(8)), qPrintable(o.error));
        return;
    }
    if (expect == "any")
        return;  // refused or loaded: either is fine, as long as nothing breaks
    QVERIFY2(o.loaded, qPrintable(o.error));
    // A damaged class must still be written through to its closing mark and not break off where
    // the damage was met.
    for (const QByteArray& listing : o.listings)
        QVERIFY(listing.endsWith("<DEF_CLASS_END>}\r"));
    if (expect.startsWith("loaded:")) {
        const QByteArray marker = expect.mid(7).toUtf8();
        int marked = 0;
        // A listing without the marker has to equal the clean one byte for byte, which shows that
        // damage stays within its class. Names the clean file does not have, such as "#0", are
        // passed over.
        for (auto it = o.listings.cbegin(); it != o.listings.cend(); ++it) {
            if (it.value().contains(marker))
                ++marked;
            else if (clean.listings.contains(it.key()))
                QCOMPARE(it.value(), clean.listings.value(it.key()));  // every other class intact
        }
        QVERIFY2(marked >= 1, qPrintable("no listing holds " + expect));
        // The damage must be counted as well as shown.
        QVERIFY(o.damaged >= 1);
    }
}

void tst_Hostile::everyTruncation_data()
{
    QTest::addColumn<QString>("path");
    // The whole file is opened again for each of its bytes, so the work grows with the square of
    // the size and only small fixtures belong here.
    for (const char* name : {"settings-classes4.dex", "settings-classes7.dex", "settings-classes8.dex"})
        QTest::newRow(name) << realFixture(name);
    QTest::newRow("listing.dex") << QStringLiteral(CORVANE_FIXTURES "/listing/listing.dex");
    QTest::newRow("translator.dex") << QStringLiteral(CORVANE_FIXTURES "/translator/translator.dex");
    QTest::newRow("strings.dex") << QStringLiteral(CORVANE_FIXTURES "/strings/strings.dex");
}

// A file cut anywhere is refused with a reason or loaded with its damage marked.
void tst_Hostile::everyTruncation()
{
    QFETCH(QString, path);
    const QByteArray whole = readAll(path);
    int loaded = 0;
    for (qsizetype cut = 0; cut < whole.size(); ++cut) {
        // Cuts run from the empty file to one byte short of the whole. The stored file_size and
        // checksum stay those of the full file.
        const Outcome o = open(whole.left(cut));
        if (o.loaded) {
            ++loaded;
            for (const QByteArray& listing : o.listings)
                QVERIFY(listing.endsWith("<DEF_CLASS_END>}\r"));
        } else {
            QVERIFY(!o.error.isEmpty());
        }
    }
    // Shows that the refusals above come from the cut and not from the fixture.
    QVERIFY(open(whole).loaded);
    Q_UNUSED(loaded);
}

void tst_Hostile::hostileClassNamesStayInTheFolder()
{
    QTemporaryDir dir;
    ListingFolder cache;
    QVERIFY(cache.UseFolder(dir.path().toStdString()).ok());
    // The names try path steps, control characters, a length over 255 bytes, names that differ
    // only in case, a backslash, an empty name, bytes that are not UTF-8 and a plain repeat.
    const std::vector<std::string> names = {
        "../../etc/passwd", "..", ".", "a\x01" "b\x7f", std::string(300, 'x'), "Foo", "foo", "FOO",
        "back\\slash", "", "\xff\xfe invalid", "Foo~1", "Foo~1",
    };
    QSet<QString> seen;
    for (uint32_t i = 0; i < names.size(); ++i) {
        const QString path = QString::fromStdString(cache.Reserve(i, names[i]));
        const QFileInfo info(path);
        QCOMPARE(info.absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
        QVERIFY2(info.fileName().toUtf8().size() <= 255, qPrintable(path));
        // Compared with case folded, because Foo, foo and FOO are one file on a file system that
        // ignores case.
        QVERIFY2(!seen.contains(info.fileName().toCaseFolded()), qPrintable(path));
        seen.insert(info.fileName().toCaseFolded());
        QVERIFY2(!info.fileName().contains('/') && !info.fileName().contains('\\'), qPrintable(path));
        for (QChar c : info.fileName())
            QVERIFY(c.unicode() >= 0x20 && c.unicode() != 0x7F);
        // Creating the file proves that the system accepts the name; a string check alone would
        // not.
        QFile file(path);
        QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    }
    // 13 names must leave 13 files, so none overwrote another. Hidden files are included since a
    // name may start with a dot.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), int(names.size()));
    cache.RemoveWritten();
}

void tst_Hostile::fuzzRegressions_data()
{
    QTest::addColumn<QString>("path");
    QDirIterator it(QStringLiteral(CORVANE_FIXTURES "/../fuzz/regressions"), QDir::Files);
    while (it.hasNext()) {
        const QString path = it.next();
        QTest::newRow(qPrintable(QFileInfo(path).fileName())) << path;
    }
    // With no regression files, one row with an empty path is added, on which fuzzRegressions()
    // returns at once.
    if (QDir(QStringLiteral(CORVANE_FIXTURES "/../fuzz/regressions")).isEmpty(QDir::Files))
        QTest::newRow("none yet") << QString();
}

// Findings of the fuzzer, opened as it opens its inputs: as a resource table, a DEX file or an archive;
// listed and disassembled.
void tst_Hostile::fuzzRegressions()
{
    QFETCH(QString, path);
    if (path.isEmpty())
        return;
    const QByteArray bytes = readAll(path);
    const ResourceTable table = ResourceTable::Read(viewOf(bytes));
    // The result is not looked at: a table whose parents form a ring must simply not keep this
    // loop from ending.
    for (const ResourceEntry& entry : table.entries())
        table.ParentChain(entry.id);
    // As a listing file of the cache: read within the sizes it names, or refused with a reason.
    std::string text;
    // The reader asks for a buffer of the size it needs and the lambda makes text that long, so on
    // success the size returned has to equal the text's.
    const Expected<size_t> listing = ListingTextOf(viewOf(bytes), kWholeListing, [&text](size_t size) {
        text.resize(size);
        return text.data();
    });
    QVERIFY(listing ? *listing == text.size() : !listing.error().empty());
    const Expected<AppFile> app = OpenAppBytes(viewOf(bytes), QFileInfo(path).fileName().toStdString());
    QVERIFY(app.ok() || !app.error().empty());
    // A refusal with a reason is a good result, and there is nothing to list then.
    if (!app)
        return;
    for (const AppDex& dex : app->dexFiles) {
        ListingWriter writer(dex.bytes(), dex.model());
        writer.RecordReferences();
        const Names names(dex.model());
        for (uint32_t k = 0; k < dex.model().classes.size(); ++k) {
            std::string out;
            writer.WriteClass(k, out);
            QVERIFY(QByteArray::fromStdString(out).endsWith("<DEF_CLASS_END>}\r"));
            QVERIFY(referencesStayInside(writer, out));
            const RenderedClass rendered = RenderClass(dex.bytes(), names, k);
            // The two texts may differ only where the writer's was cut short.
            QVERIFY(rendered.text == out || CutShort(out));
            QVERIFY2(RowsDisagreement(rendered).empty(), RowsDisagreement(rendered).c_str());
        }
        const std::string bytecode =
            BytecodeDisagreement(dex.bytes(), dex.model(), WorkBudget::ForFile(dex.bytes().size));
        QVERIFY2(bytecode.empty(), bytecode.c_str());
    }
}

void tst_Hostile::damageThePlatformRefuses_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("marked");  // the damage line, from its first word
    QTest::addColumn<QString>("kept");    // what still shows after it
    QTest::newRow("a local past the method's registers")
        << "locals.dex" << "// bad data: debug_info_item local in v100, past the method's 2 registers at 0x"
        << "return;";
    QTest::newRow("a method listed twice in its class")
        << "twice.dex" << "// bad data: class_data_item lists this method again at 0x" << "return (v0);";
}

// What the platform's own tools refuse outright shows in the listing as
// damage, counted, and the rest of the class stays readable.
void tst_Hostile::damageThePlatformRefuses()
{
    QFETCH(QString, fixture);
    QFETCH(QString, marked);
    QFETCH(QString, kept);
    const Outcome o = open(readAll(QStringLiteral(CORVANE_FIXTURES "/damaged/") + fixture));
    QVERIFY(o.loaded);
    // Exactly one, so the same damage is not counted twice and nothing else in the fixture counts
    // as damaged.
    QCOMPARE(o.damaged, uint64_t(1));
    const QString listing = QString::fromUtf8(o.listings.first());
    const qsizetype at = listing.indexOf(marked);
    QVERIFY2(at >= 0, qPrintable(listing));
    // The search starts at the damage line, so text that stands only before it does not count. A
    // missing text gives -1, which fails the same comparison.
    QVERIFY(listing.indexOf(kept, at) > at);
}

// The headless tool on every mutated file: exit status 0 or 1, never a signal.
void tst_Hostile::dumpToolExitsCleanly()
{
    // The tool runs as a process of its own, so a crash shows up in its exit status and leaves the
    // test running.
    QTemporaryDir dir;
    int index = 0;
    for (const auto& [name, bytes, expect] : buildCases()) {
        const QString path = dir.filePath(QStringLiteral("case%1.dex").arg(index++));
        writeAll(path, bytes);
        QProcess dump;
        dump.start(QStringLiteral(CORVANE_DUMP_BINARY), {path, dir.filePath("out")});
        // A hang fails here after 60 seconds.
        QVERIFY2(dump.waitForFinished(60000), qPrintable(name));
        QVERIFY2(dump.exitStatus() == QProcess::NormalExit, qPrintable(name));
        const QString errors = QString::fromUtf8(dump.readAllStandardError());
        // Refused files must give 1 and loaded ones 0, damaged or not; -1 stands for cases where
        // either will do.
        const int expected = expect.startsWith("refused:") ? 1 : expect == "any" ? -1 : 0;
        if (expected >= 0)
            QVERIFY2(dump.exitCode() == expected, qPrintable(name + ": " + errors));
        else
            QVERIFY2(dump.exitCode() == 0 || dump.exitCode() == 1, qPrintable(name));
        // Checked for the open cases too: whenever the tool gives 1, it has to say that the file
        // was not loaded.
        if (dump.exitCode() == 1)
            QVERIFY2(errors.contains("file not loaded"), qPrintable(name + ": " + errors));
    }
}

// No application object is created; waitForFinished() does not need an event loop.
QTEST_APPLESS_MAIN(tst_Hostile)
#include "tst_hostile.moc"
