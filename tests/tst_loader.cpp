/*
 * Hands whole DEX images to LoadDexFile and checks what comes back: header values, tables,
 * readable names, computed checksums and the exact text of errors. Intact fixtures are compared
 * with the output of the external dexdump program, while damaged images are made by reading one
 * good fixture, patching bytes in the copy and loading that. The checksum and string conversion
 * functions are also called directly with small inputs. Expected numbers such as 6600 bytes, 138
 * strings, 28 types and 4 classes belong to settings-classes4.dex, so a different fixture there
 * means working them out again. Each test reads its own input and leaves nothing behind for the
 * next.
 */
#include "DexSupport.h"
#include "TestSupport.h"

#include "base/Utf.h"
#include "dex/DexLoader.h"
#include "dex/Integrity.h"
#include "dex/TypeNames.h"

#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtTest/QtTest>

using namespace corvane;
using namespace testsupport;

namespace {

// Some callers pass a temporary QByteArray that is gone after the full expression, so the result
// they go on reading must not point into bytes.
Expected<LoadedDex> load(const QByteArray& bytes)
{
    return LoadDexFile(viewOf(bytes));
}

// Gives two lower-case digits per byte, the form in which dexdump prints the signature. The caller
// must make sure that n bytes can be read.
QString hex(const uint8_t* bytes, size_t n)
{
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes), qsizetype(n)).toHex());
}

} // namespace

class tst_Loader : public QObject {
    Q_OBJECT

private slots:
    void adler32OfKnownRanges();
    void agreesWithDexdump_data();
    void agreesWithDexdump();
    void integrityMatchesStoredValues_data();
    void integrityMatchesStoredValues();
    void oneChangedByteChangesBothValues();
    void fileSizeBeyondTheFileStopsAtItsEnd();
    void classDataHead();
    void protoParameters();
    void emptyString();
    void malformed_data();
    void malformed();
    void sharedStringDataIsBounded();
    void utf16ToUtf8_data();
    void utf16ToUtf8();
    void utf8ToMutf8_data();
    void utf8ToMutf8();
};

void tst_Loader::adler32OfKnownRanges()
{
    // By hand: a = 1 + 97 + 98 + 99 = 295 = 0x127, and b = 98 + 196 + 295 = 589 = 0x24D, with b in
    // the upper half.
    QCOMPARE(Adler32(reinterpret_cast<const uint8_t*>("abc"), 3), 0x024D0127u);
    const QByteArray zero(112, '\0');
    const auto* p = reinterpret_cast<const uint8_t*>(zero.constData());
    // The sum starts at offset 12, after magic and checksum, so 100 zero bytes are left of the
    // 112. Zeros keep a at 1 and add that 1 to b 100 times.
    QCOMPARE(ComputeAdler32(p, 112, 112), 100u * 65536u + 1u);
    // A range that ends at 12 is empty and gives the Adler-32 start value.
    QCOMPARE(ComputeAdler32(p, 112, 12), 1u);
    const QByteArray empty = QCryptographicHash::hash(QByteArray(), QCryptographicHash::Sha1);
    // The SHA-1 starts at offset 32, after the signature, so an end of 32 must give the digest of
    // no input.
    const auto digest = ComputeSha1(p, 112, 32);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(digest.data()), 20), empty);
    // Long ranges reduce per run of bytes; the value must match a byte-by-byte reduction.
    QByteArray big(100000, '\xff');
    uint32_t a = 1, b = 0;
    for (char c : big) {
        // The cast matters where char is signed: 0xff would otherwise count as -1. Bytes of 0xff
        // make the sums grow fastest, so a run too long between two reductions would overflow 32
        // bits and show up here.
        a = (a + uint8_t(c)) % 65521;
        b = (b + a) % 65521;
    }
    QCOMPARE(Adler32(reinterpret_cast<const uint8_t*>(big.constData()), size_t(big.size())), (b << 16) | a);
}

void tst_Loader::agreesWithDexdump_data()
{
    // The column name and type must match the QFETCH in the tests that use these rows. Each
    // fixture is a row of its own, so one bad file does not hide the others.
    QTest::addColumn<QString>("name");
    for (const QString& name : realFixtureNames())
        QTest::newRow(qPrintable(name)) << name;
}

// Header fields, counts and the names of every class, superclass, interface
// and field type that dexdump -f prints.
void tst_Loader::agreesWithDexdump()
{
    QFETCH(QString, name);
    QProcess dexdump;
    dexdump.start(QStringLiteral("dexdump"), {QStringLiteral("-f"), realFixture(name)});
    // This is false both when the program cannot be started and when it runs longer than a minute.
    QVERIFY2(dexdump.waitForFinished(60000), "dexdump is needed (Debian package dexdump)");
    const QString out = QString::fromUtf8(dexdump.readAllStandardOutput());

    const QByteArray bytes = readAll(realFixture(name));
    const Expected<LoadedDex> loaded = load(bytes);
    QVERIFY2(loaded.ok(), loaded.error().c_str());
    const DexModel& m = *loaded->model;

    // Returns the first word after the colon on the first line that begins with key. The multiline
    // option lets ^ match at each line start. A key that is not found gives an empty string, which
    // then fails the comparison.
    auto field = [&](const char* key) {
        const QRegularExpression re(QStringLiteral("^%1\\s*: (\\S+)").arg(QLatin1String(key)),
                                    QRegularExpression::MultilineOption);
        return re.match(out).captured(1);
    };
    // QString::number drops leading zeros, so a checksum of 0x12abcd has to be padded to 0012abcd
    // before it can equal the eight printed digits.
    QCOMPARE(field("checksum"), QString::number(m.header.checksum, 16).rightJustified(8, '0'));
    const QString signature = field("signature");  // first and last two bytes: "b70e...2974"
    QCOMPARE(signature.left(4), hex(m.header.signature.data(), 2));
    // The digest has 20 bytes, so its last two start at offset 18.
    QCOMPARE(signature.right(4), hex(m.header.signature.data() + 18, 2));
    const std::pair<const char*, uint32_t> numbers[] = {
        {"file_size", m.header.file_size}, {"header_size", m.header.header_size},
        {"link_size", m.header.link_size}, {"link_off", m.header.link_off},
        {"string_ids_size", m.header.string_ids_size}, {"string_ids_off", m.header.string_ids_off},
        {"type_ids_size", m.header.type_ids_size}, {"type_ids_off", m.header.type_ids_off},
        {"proto_ids_size", m.header.proto_ids_size}, {"proto_ids_off", m.header.proto_ids_off},
        {"field_ids_size", m.header.field_ids_size}, {"field_ids_off", m.header.field_ids_off},
        {"method_ids_size", m.header.method_ids_size}, {"method_ids_off", m.header.method_ids_off},
        {"class_defs_size", m.header.class_defs_size}, {"class_defs_off", m.header.class_defs_off},
        {"data_size", m.header.data_size}, {"data_off", m.header.data_off},
    };
    for (const auto& [key, value] : numbers)
        QCOMPARE(field(key), QString::number(value));
    QCOMPARE(m.strings.size(), size_t(m.header.string_ids_size));
    QCOMPARE(m.types.size(), size_t(m.header.type_ids_size));
    QCOMPARE(m.classes.size(), size_t(m.header.class_defs_size));

    // Every descriptor dexdump names must be one of our types, with the readable name made from it.
    QHash<QByteArray, QByteArray> nameOfDescriptor;
    // descriptor_idx is used to index strings directly; the loader refuses a file in which it is
    // out of range, as a row of malformed_data() shows.
    for (const TypeEntry& t : m.types)
        nameOfDescriptor.insert(QByteArray::fromStdString(m.strings[t.descriptor_idx].data),
                                QByteArray::fromStdString(t.name));
    // Excluding the opening parenthesis keeps out method signatures such as '(I)V', which are also
    // printed on "type" lines but are not types of the type table.
    const QRegularExpression descriptorLine(
        QStringLiteral("^\\s*(Class descriptor|Superclass|#\\d+\\s*|type)\\s*: '([^'(]+)'$"),
        QRegularExpression::MultilineOption);
    int checked = 0;
    for (auto it = descriptorLine.globalMatch(out); it.hasNext();) {
        const QByteArray descriptor = it.next().captured(2).toUtf8();
        QVERIFY2(nameOfDescriptor.contains(descriptor), descriptor.constData());
        // Ties the name stored in the model to DescriptorToName, so both ways to a readable name
        // must agree.
        QCOMPARE(nameOfDescriptor.value(descriptor),
                 QByteArray::fromStdString(DescriptorToName(descriptor.constData(), size_t(descriptor.size()))));
        ++checked;
    }
    // Guards against a pattern that no longer matches the output, in which case the loop would
    // check nothing and still pass. Each class prints at least its own descriptor line.
    QVERIFY(checked >= int(m.classes.size()));

    // Class order and class descriptors.
    const QRegularExpression classLine(QStringLiteral("^  Class descriptor  : '([^']+)'$"),
                                       QRegularExpression::MultilineOption);
    // k walks the model in step with the printed classes. The bound is checked before indexing,
    // and the comparison after the loop catches classes that the model has but dexdump did not
    // print.
    size_t k = 0;
    for (auto it = classLine.globalMatch(out); it.hasNext(); ++k) {
        QVERIFY(k < m.classes.size());
        const TypeEntry& type = m.types[m.classes[k].class_idx];
        // The call to it.next() in this comparison is what moves the loop on.
        QCOMPARE(QString::fromStdString(m.strings[type.descriptor_idx].data), it.next().captured(1));
    }
    QCOMPARE(k, m.classes.size());
}

void tst_Loader::integrityMatchesStoredValues_data()
{
    // Uses the same rows, so the column "name" must stay as it is for both tests.
    agreesWithDexdump_data();
}

void tst_Loader::integrityMatchesStoredValues()
{
    QFETCH(QString, name);
    const Expected<LoadedDex> loaded = load(readAll(realFixture(name)));
    QVERIFY(loaded.ok());
    QCOMPARE(loaded->computedAdler32, loaded->model->header.checksum);
    QVERIFY(loaded->computedSha1 == loaded->model->header.signature);
    // An intact file must also load without a note; fileSizeBeyondTheFileStopsAtItsEnd() shows a
    // case that adds one.
    QVERIFY(loaded->notes.empty());
}

void tst_Loader::oneChangedByteChangesBothValues()
{
    QByteArray bytes = readAll(realFixture("settings-classes4.dex"));
    // Offset 200 lies in both summed ranges, which start at 12 and 32. It is the low byte of
    // string_ids[22], since (200 - 112) / 4 = 22, so that offset moves by one and the file still
    // loads.
    bytes[200] = char(bytes[200] ^ 0x01);
    const Expected<LoadedDex> loaded = load(bytes);
    // A wrong checksum does not refuse the file; the caller learns of it by comparing the computed
    // with the stored values.
    QVERIFY(loaded.ok());
    QVERIFY(loaded->computedAdler32 != loaded->model->header.checksum);
    QVERIFY(loaded->computedSha1 != loaded->model->header.signature);
}

void tst_Loader::fileSizeBeyondTheFileStopsAtItsEnd()
{
    QByteArray bytes = readAll(realFixture("settings-classes4.dex"));
    const quint32 real = quint32(bytes.size());
    // file_size itself lies inside both summed ranges, so the expected values below are computed
    // from the patched bytes and not taken from the header.
    putU32(bytes, kFileSize, real + 4096);
    const Expected<LoadedDex> loaded = load(bytes);
    QVERIFY(loaded.ok());
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.constData());
    QCOMPARE(loaded->computedAdler32, ComputeAdler32(p, bytes.size(), real));
    QVERIFY(loaded->computedSha1 == ComputeSha1(p, bytes.size(), real));
    QCOMPARE(loaded->notes.size(), size_t(1));
    QVERIFY(QByteArray::fromStdString(loaded->notes[0]).contains("larger than the file (6600 bytes)"));
}

// Builds three cases in one image: class data at the end of the file, none at all, and an offset
// far outside. Each must affect its own class only.
void tst_Loader::classDataHead()
{
    QByteArray bytes = readAll(realFixture("settings-classes4.dex"));
    // Taken before the append, so it is the offset of the first new byte.
    const qsizetype at = bytes.size();
    // Four ULEB128 counts: 01, 00 and 02 stand for themselves, and 81 01 gives 1 + (1 << 7) = 129.
    // They take five bytes, which is why the first member starts at + 5.
    bytes.append(QByteArray::fromHex("0100028101"));
    const quint32 classDefs = u32At(bytes, kClassDefsOff);
    putU32(bytes, classDefs + 24, quint32(at));  // class 0's class_data_off
    putU32(bytes, classDefs + 32 + 24, 0);       // class 1 without class data
    putU32(bytes, classDefs + 64 + 24, 0xFFFFFF00u);
    const Expected<LoadedDex> loaded = load(bytes);
    QVERIFY2(loaded.ok(), loaded.error().c_str());
    const ClassEntry& c0 = loaded->model->classes[0];
    QVERIFY(c0.classData);
    QCOMPARE(c0.classData->static_fields_size, 1u);
    QCOMPARE(c0.classData->instance_fields_size, 0u);
    QCOMPARE(c0.classData->direct_methods_size, 2u);
    QCOMPARE(c0.classData->virtual_methods_size, 129u);
    QCOMPARE(c0.classData->firstMemberOffset, quint32(at) + 5);
    QVERIFY(!loaded->model->classes[1].classData);
    QVERIFY(!loaded->model->classes[1].classDataDamaged);
    // Class data outside the file damages that class only.
    QVERIFY(!loaded->model->classes[2].classData);
    QVERIFY(loaded->model->classes[2].classDataDamaged);
}

void tst_Loader::protoParameters()
{
    const Expected<LoadedDex> loaded = load(readAll(realFixture("settings-classes4.dex")));
    QVERIFY(loaded.ok());
    const DexModel& m = *loaded->model;
    bool sawNone = false, sawTwo = false;
    for (const ProtoEntry& p : m.protos) {
        // An offset of 0 means no type_list. The text is then absent rather than empty, so code
        // that reads it must test for it first.
        if (p.parameters_off == 0) {
            sawNone = true;
            QCOMPARE(p.parameterCount, 0u);
            QVERIFY(p.parameterTypes.empty());
            QVERIFY(!p.parameterText);
            continue;
        }
        QCOMPARE(size_t(p.parameterCount), p.parameterTypes.size());
        QVERIFY(p.parameterText);
        std::string expected;
        // Rebuilds the text from the type indices: names A and B give "A, B", with no separator
        // before the first.
        for (uint16_t t : p.parameterTypes)
            expected += (expected.empty() ? "" : ", ") + m.types[t].name;
        QCOMPARE(*p.parameterText, expected);
        sawTwo = sawTwo || p.parameterCount == 2;
    }
    // Without this, a fixture that has only one kind of prototype would pass with half of the
    // checks never run.
    QVERIFY(sawNone && sawTwo);
    QCOMPARE(QByteArray::fromStdString(m.types[m.protos[0].return_type_idx].name).isEmpty(), false);
}

void tst_Loader::emptyString()
{
    const Expected<LoadedDex> loaded = load(readAll(realFixture("settings-classes4.dex")));
    QVERIFY(loaded.ok());
    // d8 sorts strings, so the empty string, when present, is string 0.
    const StringEntry& first = loaded->model->strings[0];
    // Zero equals zero when string 0 is the empty one; the loop then asks the same of each string
    // in the fixture.
    QCOMPARE(first.length, uint32_t(first.data.size()));
    for (const StringEntry& s : loaded->model->strings)
        QCOMPARE(size_t(s.length), s.data.size());
}

// Each row pairs an image with the full error text. Most rows change a single 32-bit word of the
// good file, so the message can only come from that word.
void tst_Loader::malformed_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");  // empty: the file loads

    const QByteArray good = readAll(realFixture("settings-classes4.dex"));
    // Works on its own copy: QByteArray detaches on the first write, so good stays intact for the
    // following rows.
    auto patched = [&](qsizetype offset, quint32 value) {
        QByteArray b = good;
        putU32(b, offset, value);
        return b;
    };
    const quint32 mapOff = u32At(good, kMapOff);
    const quint32 typeIds = u32At(good, kTypeIdsOff);
    const quint32 protoIds = u32At(good, kProtoIdsOff);
    const quint32 fieldIds = u32At(good, kFieldIdsOff);
    quint32 protoWithList = 0;
    // Finds the first prototype with parameters for the type_list rows below. A proto_id_item has
    // 12 bytes with parameters_off at 8; the fixture must hold one where it is not 0, because the
    // loop has no other end.
    while (u32At(good, protoIds + 12 * protoWithList + 8) == 0)
        ++protoWithList;
    const quint32 listOff = u32At(good, protoIds + 12 * protoWithList + 8);

    QTest::newRow("truncated to 100 bytes")
        << good.left(100) << "the file holds 100 bytes, less than the 112 bytes of a header_item";
    QTest::newRow("bad magic") << patched(kMagic, 0x04034b50u)
                               << "header_item magic 50 4b 03 04 30 33 38 00 is not \"dex\\n\" with a version 0NN";
    // Words are written little-endian, so 0x00393930 becomes the bytes 30 39 39 00, which is "099"
    // and a zero. A version starting with 0 is accepted even if it is not known.
    QTest::newRow("unknown version 099") << patched(4, 0x00393930u) << "";
    QTest::newRow("version 999") << patched(4, 0x00393939u)
                                 << "header_item magic 64 65 78 0a 39 39 39 00 is not \"dex\\n\" with a version 0NN";
    QTest::newRow("version 1.0") << patched(4, 0x00302e31u)
                                 << "header_item magic 64 65 78 0a 31 2e 30 00 is not \"dex\\n\" with a version 0NN";
    QTest::newRow("header_size 0x10") << patched(kHeaderSize, 0x10)
                                      << "header_item header_size 0x10 is not between 0x70 and the file size "
                                         "(6600 bytes)";
    QTest::newRow("string_ids past the end")
        << patched(kStringIdsSize, 0x10000)
        << "string_ids (65536 entries at 0x70) run past the end of the file (6600 bytes)";
    // The table needs 138 * 4 = 552 bytes. Added in 32 bits, 0xfffffff0 + 552 would wrap to 536
    // and seem to fit, so the row proves that the check uses wider arithmetic.
    QTest::newRow("string_ids_off past the end")
        << patched(kStringIdsOff, 0xFFFFFFF0u)
        << "string_ids (138 entries at 0xfffffff0) run past the end of the file (6600 bytes)";
    // The same for the product: 4294967295 entries of 8 bytes would wrap to a small end offset in
    // 32 bits.
    QTest::newRow("method_ids count near 2^32")
        << patched(kMethodIdsSize, 0xFFFFFFFFu)
        << "method_ids (4294967295 entries at 0x52c) run past the end of the file (6600 bytes)";
    // Four entries of 32 bytes need 128 bytes, but only 64 are left at this offset.
    QTest::newRow("class_defs past the end")
        << patched(kClassDefsOff, 6600 - 64)
        << "class_defs (4 entries at 0x1988) run past the end of the file (6600 bytes)";
    QTest::newRow("type_ids_size over 16 bits")
        << patched(kTypeIdsSize, 0x10001) << "type_ids (65537 entries at 0x298) run past the end of the file "
                                             "(6600 bytes)";
    QTest::newRow("map_off past the end")
        << patched(kMapOff, 0xFFFFFF00u) << "map_list at 0xffffff00 runs past the end of the file (6600 bytes)";
    QTest::newRow("map_list size near 2^32")
        << patched(mapOff, 0xFFFFFFF0u)
        << QStringLiteral("map_list (4294967280 entries at 0x%1) run past the end of the file (6600 bytes)")
               .arg(mapOff, 0, 16);
    QTest::newRow("string data past the end")
        << patched(0x70, 0xFFFFFFF0u)
        << "string_ids[0] string_data_off 0xfffffff0: the string data runs past the end of the file (6600 bytes)";
    // The last byte of the file can hold the length at most, which leaves no room for a
    // terminator.
    QTest::newRow("string data without terminator")
        << patched(0x70, 6599)
        << "string_ids[0] string_data_off 0x19c7: the string data runs past the end of the file (6600 bytes)";
    QTest::newRow("descriptor_idx out of range")
        << patched(typeIds + 12, 0x9999) << "type_ids[3].descriptor_idx 0x9999 is not below string_ids_size 0x8a";
    // 0x8a is the count itself and so the first index that is out of range.
    QTest::newRow("shorty_idx out of range")
        << patched(protoIds, 0x8a) << "proto_ids[0].shorty_idx 0x8a is not below string_ids_size 0x8a";
    QTest::newRow("return_type_idx out of range")
        << patched(protoIds + 12 + 4, 28) << "proto_ids[1].return_type_idx 0x1c is not below type_ids_size 0x1c";
    // Only two bytes are left here, too few for the 4-byte count, so the message reports 0
    // entries.
    QTest::newRow("type_list past the end")
        << patched(protoIds + 12 * protoWithList + 8, 6598)
        << QStringLiteral("proto_ids[%1].parameters_off 0x19c6: type_list of 0 entries runs past the end of the "
                          "file (6600 bytes)")
               .arg(protoWithList);
    QTest::newRow("type_list count near 2^32")
        << patched(listOff, 0xFFFFFFFFu)
        << QStringLiteral("proto_ids[%1].parameters_off 0x%2: type_list of 4294967295 entries runs past the end "
                          "of the file (6600 bytes)")
               .arg(protoWithList)
               .arg(listOff, 0, 16);
    {
        QByteArray b = good;
        // The 16-bit type indices follow the 4-byte count, so this is parameter 0.
        putU16(b, listOff + 4, 0xFFFF);
        QTest::newRow("parameter type out of range")
            << b << QStringLiteral("proto_ids[%1] parameter 0 type_idx 0xffff is not below type_ids_size 0x1c")
                        .arg(protoWithList);
    }
    // Item-level damage does not refuse the file: later stages mark it where it is used.
    QTest::newRow("field class_idx out of range loads") << patched(fieldIds, 0xFFFF) << "";
    QTest::newRow("file_size beyond the file loads") << patched(kFileSize, 0x7FFFFFFF) << "";
    QTest::newRow("reverse endian tag loads") << patched(kEndianTag, 0x78563412) << "";
    // Zero means that there is no map list and is accepted, unlike an offset past the end.
    QTest::newRow("no map list loads") << patched(kMapOff, 0) << "";
}

void tst_Loader::malformed()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    const Expected<LoadedDex> loaded = load(bytes);
    // One comparison serves both outcomes, since a null QString equals an empty one. On failure it
    // prints the actual error beside the expected text.
    QCOMPARE(loaded.ok() ? QString() : QString::fromStdString(loaded.error()), message);
}

// Many string ids naming one long string would copy it once per id: the file
// is refused once the copies outgrow what the file could hold.
void tst_Loader::sharedStringDataIsBounded()
{
    QByteArray bytes = readAll(realFixture("settings-classes4.dex"));
    const quint32 textAt = quint32(bytes.size());
    bytes.append('\x05');  // utf16_size, then 200000 bytes without a terminator until the end
    bytes.append(QByteArray(200000, 'A'));
    bytes.append('\0');
    const quint32 idsAt = quint32(bytes.size());
    // 50000 copies of 200000 bytes would be 10 GB from a file of about 400 KB.
    const quint32 count = 50000;
    bytes.append(QByteArray(4 * count, '\0'));
    for (quint32 i = 0; i < count; ++i)
        putU32(bytes, idsAt + 4 * i, textAt);
    putU32(bytes, kStringIdsSize, count);
    putU32(bytes, kStringIdsOff, idsAt);
    const Expected<LoadedDex> loaded = load(bytes);
    QVERIFY(!loaded.ok());
    QVERIFY2(QByteArray::fromStdString(loaded.error()).contains("adds up to more than the file can hold"),
             loaded.error().c_str());
}

void tst_Loader::utf16ToUtf8_data()
{
    QTest::addColumn<QString>("units");
    QTest::addColumn<QByteArray>("utf8");
    // The length is given because the text holds a NUL, at which a plain conversion would stop.
    QTest::newRow("ASCII and NUL") << QString::fromUtf16(u"a\0b", 3) << QByteArray("a\0b", 3);
    QTest::newRow("two and three bytes") << QString::fromUtf16(u"\u00e9\u20ac") << QByteArray("\xc3\xa9\xe2\x82\xac");
    // 0x10000 + (0x3D << 10) + 0x200 = U+1F600, which takes four bytes.
    QTest::newRow("a pair") << QString::fromUtf16(u"\xd83d\xde00") << QByteArray("\xf0\x9f\x98\x80");
    // The literals are split because b is a hex digit and would become part of the escape. EF BF
    // BD is U+FFFD, the replacement character.
    QTest::newRow("a lone high surrogate") << QString::fromUtf16(u"a\xd800" "b") << QByteArray("a\xef\xbf\xbd" "b");
    QTest::newRow("a pair reversed") << QString::fromUtf16(u"\xde00\xd83d") << QByteArray("\xef\xbf\xbd\xef\xbf\xbd");
    QTest::newRow("a high surrogate last") << QString::fromUtf16(u"\xd83d") << QByteArray("\xef\xbf\xbd");
}

void tst_Loader::utf16ToUtf8()
{
    QFETCH(QString, units);
    QFETCH(QByteArray, utf8);
    const std::u16string text(reinterpret_cast<const char16_t*>(units.utf16()), size_t(units.size()));
    QCOMPARE(QByteArray::fromStdString(Utf16ToUtf8(text)), utf8);
}

void tst_Loader::utf8ToMutf8_data()
{
    QTest::addColumn<QByteArray>("utf8");
    QTest::addColumn<QByteArray>("mutf8");
    QTest::newRow("ASCII") << QByteArray("hello") << QByteArray("hello");
    // Modified UTF-8 writes NUL as C0 80, so that a zero byte can only be the terminator.
    QTest::newRow("NUL as two bytes") << QByteArray("a\0b", 3) << QByteArray("a\xc0\x80" "b");
    QTest::newRow("three bytes") << QByteArray("\xe2\x82\xac") << QByteArray("\xe2\x82\xac");
    // Each surrogate is encoded alone in three bytes: D83D gives ED A0 BD and DE00 gives ED B8 80.
    QTest::newRow("supplementary as surrogates")
        << QByteArray("\xf0\x9f\x98\x80") << QByteArray("\xed\xa0\xbd\xed\xb8\x80");
    QTest::newRow("a stray continuation byte") << QByteArray("a\x80") << QByteArray("a\xef\xbf\xbd");
    // Here and in the next two rows each bad byte gets its own replacement character, not one for
    // the whole sequence.
    QTest::newRow("overlong") << QByteArray("\xc0\xaf") << QByteArray("\xef\xbf\xbd\xef\xbf\xbd");
    QTest::newRow("a cut sequence") << QByteArray("\xe2\x82") << QByteArray("\xef\xbf\xbd\xef\xbf\xbd");
    QTest::newRow("an encoded surrogate")
        << QByteArray("\xed\xa0\x80") << QByteArray("\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd");
}

void tst_Loader::utf8ToMutf8()
{
    QFETCH(QByteArray, utf8);
    QFETCH(QByteArray, mutf8);
    QCOMPARE(QByteArray::fromStdString(Utf8ToMutf8(utf8.toStdString())), mutf8);
}

// No application object is made. The dexdump test waits with waitForFinished, which does not need
// a running event loop.
QTEST_APPLESS_MAIN(tst_Loader)
#include "tst_loader.moc"
