/*
 * Checks the decoding of variable-length integers, type descriptors and access flags against fixed
 * bytes and texts. Qt Test calls a function ending in _data first, then runs the test of the same
 * name once for each row, so the names and types passed to addColumn must match those in QFETCH.
 * The integer tests build a ByteReader over raw bytes, read from it, then look at its offset and
 * its failed state. The two text tests hand their inputs to free functions and compare the whole
 * result, spaces included.
 */
#include "base/ByteReader.h"
#include "dex/TypeNames.h"
#include "listing/AccessFlagWords.h"

#include <QtTest/QtTest>

using namespace corvane;

class tst_Decode : public QObject {
    Q_OBJECT

private slots:
    void uleb128_data();
    void uleb128();
    void sleb128_data();
    void sleb128();
    void uleb128p1();
    void truncatedValuesStopAtTheEnd();
    void typeNames_data();
    void typeNames();
    void accessFlags_data();
    void accessFlags();
    void readerStaysInsideItsBytes();
};

void tst_Decode::uleb128_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<quint32>("value");
    QTest::addColumn<quint32>("length");
    QTest::newRow("0x7f") << QByteArray::fromHex("7f") << 127u << 1u;
    // The lowest group comes first: 0x80 gives seven zero bits and says more follow, then 0x7f is
    // shifted up by 7, which makes 127 * 128 = 16256.
    QTest::newRow("0x80 0x7f") << QByteArray::fromHex("807f") << 127u * 128u << 2u;
    // Four groups of seven ones fill bits 0 to 27, and the 0x0f fills bits 28 to 31.
    QTest::newRow("five bytes") << QByteArray::fromHex("ffffffff0f") << 0xFFFFFFFFu << 5u;
    QTest::newRow("zero") << QByteArray::fromHex("00") << 0u << 1u;
    // Groups above bit 31 are dropped; every continuation byte is consumed.
    QTest::newRow("six bytes") << QByteArray::fromHex("81808080f07f") << 1u << 6u;
    QTest::newRow("stops at clear bit 7") << QByteArray::fromHex("0180") << 1u << 1u;
}

void tst_Decode::uleb128()
{
    QFETCH(QByteArray, bytes);
    QFETCH(quint32, value);
    QFETCH(quint32, length);
    ByteReader r(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
    QCOMPARE(r.uleb128(), value);
    QVERIFY(r.ok());
    // The value alone would not show a reader that took too few or too many bytes, so the offset
    // must equal the encoded length.
    QCOMPARE(quint32(r.offset()), length);
}

void tst_Decode::sleb128_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint32>("value");
    QTest::addColumn<quint32>("length");
    // Bit 6 of the last byte is the sign: 0x7f has it set and extends to -1, while 0x3f below has
    // it clear and stays 63.
    QTest::newRow("0x7f") << QByteArray::fromHex("7f") << -1 << 1u;
    QTest::newRow("0x3f") << QByteArray::fromHex("3f") << 63 << 1u;
    QTest::newRow("0x80 0x7f") << QByteArray::fromHex("807f") << -128 << 2u;
    QTest::newRow("0x40") << QByteArray::fromHex("40") << -64 << 1u;
    // 0x40 shifted by 14 sets bit 20, the top bit of three groups, so bits 21 to 31 are filled
    // with ones: 0xFFF00000.
    QTest::newRow("three bytes") << QByteArray::fromHex("808040") << int(0xFFF00000) << 3u;
    QTest::newRow("four bytes") << QByteArray::fromHex("80808040") << int(0xF8000000) << 4u;
    // The fifth group is shifted by 28, so just its low four bits fit; those of 0x78 are 8, which
    // lands on bit 31.
    QTest::newRow("five bytes keep bit 31") << QByteArray::fromHex("8080808078") << int(0x80000000) << 5u;
}

void tst_Decode::sleb128()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint32, value);
    QFETCH(quint32, length);
    ByteReader r(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
    QCOMPARE(r.sleb128(), value);
    QVERIFY(r.ok());
    QCOMPARE(quint32(r.offset()), length);
}

void tst_Decode::uleb128p1()
{
    // The stored number is the value plus one: 0 decodes to -1, seen as 0xFFFFFFFF, and 1 decodes
    // to 0.
    const uint8_t none[] = {0x00}, first[] = {0x01};
    ByteReader a(none, 1), b(first, 1);
    QCOMPARE(a.uleb128p1(), 0xFFFFFFFFu);  // no name
    QCOMPARE(b.uleb128p1(), 0u);           // string index 0
}

void tst_Decode::truncatedValuesStopAtTheEnd()
{
    // Each byte has bit 7 set, so the bytes run out before the value ends.
    const uint8_t bytes[] = {0x80, 0x80, 0x80};
    ByteReader unsignedValue(bytes, 3), signedValue(bytes, 3), empty(bytes, 0);
    QCOMPARE(unsignedValue.uleb128(), 0u);
    QCOMPARE(signedValue.sleb128(), 0);
    QCOMPARE(empty.uleb128(), 0u);
    for (const ByteReader* r : {&unsignedValue, &signedValue, &empty}) {
        QVERIFY(r->failed());
        QCOMPARE(r->offset(), size_t(0));  // a failed read does not move
    }
}

void tst_Decode::typeNames_data()
{
    QTest::addColumn<QByteArray>("descriptor");
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("Z") << QByteArray("Z") << QByteArray("boolean");
    QTest::newRow("I") << QByteArray("I") << QByteArray("int");
    QTest::newRow("V") << QByteArray("V") << QByteArray("void");
    QTest::newRow("X") << QByteArray("X") << QByteArray("unknown");
    // A descriptor needs something after its L or [; with one character alone there is no class or
    // element to name.
    QTest::newRow("lone L") << QByteArray("L") << QByteArray("unknown");
    QTest::newRow("lone [") << QByteArray("[") << QByteArray("unknown");
    QTest::newRow("empty") << QByteArray("") << QByteArray("unknown");
    QTest::newRow("[Z") << QByteArray("[Z") << QByteArray("Array of boolean");
    QTest::newRow("[I") << QByteArray("[I") << QByteArray("Array of int");
    QTest::newRow("[[J") << QByteArray("[[J") << QByteArray("Array of Array of long");
    QTest::newRow("[[Object") << QByteArray("[[Ljava/lang/Object;")
                              << QByteArray("Array of Array of java.lang.Object");
    QTest::newRow("String") << QByteArray("Ljava/lang/String;") << QByteArray("java.lang.String");
    QTest::newRow("inner") << QByteArray("Lpkg/Outer$Inner;") << QByteArray("pkg.Outer$Inner");
    // The leading L goes and both semicolons are dropped, not just the last, which leaves a and b
    // joined.
    QTest::newRow("every ; dropped") << QByteArray("La;b;") << QByteArray("ab");
    QTest::newRow("not L or [") << QByteArray("Qfoo") << QByteArray("unknown");
    QTest::newRow("two chars primitive") << QByteArray("IX") << QByteArray("int");
    // Each bracket still adds its prefix, and the empty rest gives the unknown at the end.
    QTest::newRow("only brackets") << QByteArray("[[") << QByteArray("Array of Array of unknown");
}

void tst_Decode::typeNames()
{
    QFETCH(QByteArray, descriptor);
    QFETCH(QByteArray, name);
    QCOMPARE(QByteArray::fromStdString(DescriptorToName(descriptor.constData(), size_t(descriptor.size()))), name);
}

void tst_Decode::accessFlags_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<quint32>("flags");
    QTest::addColumn<QByteArray>("text");
    // 0x0019 is 0x0001 + 0x0008 + 0x0010, one word for each bit from the lowest up, with a space
    // after each word.
    QTest::newRow("method 0x0019") << "method" << 0x0019u << QByteArray("public static final ");
    QTest::newRow("method 0x0821") << "method" << 0x0821u << QByteArray("public synchronized *strict*");
    QTest::newRow("method 0x20000") << "method" << 0x20000u << QByteArray("declared synchronized ");
    // Bit 0x10000 adds no word for a method, so just the public bit shows.
    QTest::newRow("method constructor") << "method" << 0x10001u << QByteArray("public ");
    // The same bit reads differently by kind: 0x0080 is varargs on a method, but transient on the
    // field 0x00c2 below.
    QTest::newRow("method varargs native") << "method" << 0x0180u << QByteArray("*varargs* native ");
    QTest::newRow("field 0x4019") << "field" << 0x4019u << QByteArray("public static final enum ");
    QTest::newRow("field 0x00c2") << "field" << 0x00C2u << QByteArray("private volatile transient ");
    QTest::newRow("field 0x20000") << "field" << 0x20000u << QByteArray("");
    QTest::newRow("class 0x0601") << "class" << 0x0601u << QByteArray("public interface abstract ");
    QTest::newRow("class 0x7011") << "class" << 0x7011u
                                  << QByteArray("public final synthetic annotation enumerated ");
    // 0x000A is 0x0002 + 0x0008, private and static, which have words on a field or method but
    // none on a class.
    QTest::newRow("class private static") << "class" << 0x000Au << QByteArray("");
}

void tst_Decode::accessFlags()
{
    QFETCH(QString, kind);
    QFETCH(quint32, flags);
    QFETCH(QByteArray, text);
    std::string out;
    // A kind other than method or field goes to the class writer, so a misspelt kind in a row
    // would test the wrong function.
    if (kind == "method")
        WriteMethodAccessFlags(out, flags);
    else if (kind == "field")
        WriteFieldAccessFlags(out, flags);
    else
        WriteClassAccessFlags(out, flags);
    QCOMPARE(QByteArray::fromStdString(out), text);
}

void tst_Decode::readerStaysInsideItsBytes()
{
    const uint8_t bytes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
    ByteReader r(bytes, sizeof bytes);
    // The first byte is the lowest one: 01 02 03 04 reads as 0x04030201.
    QCOMPARE(r.u4(), 0x04030201u);
    QCOMPARE(r.u4(), 0u);  // two bytes left: error, no move
    QVERIFY(r.failed());
    QCOMPARE(r.offset(), size_t(4));

    // The third argument is the starting offset, so four of the six bytes are left: two items of
    // two bytes fit, three need six and do not.
    ByteReader counts(bytes, sizeof bytes, 2);
    QVERIFY(counts.hasRoomFor(2, 2));
    QVERIFY(!counts.hasRoomFor(3, 2));
    QVERIFY(!counts.hasRoomFor(0xFFFFFFFFFFFFFFFFull, 8));  // no overflow

    // Starting at 7 in six bytes puts the reader in the failed state before any read, and reads
    // then give zero.
    ByteReader past(bytes, sizeof bytes, 7);
    QVERIFY(past.failed());
    QCOMPARE(past.u1(), uint8_t(0));

    const uint8_t noTerminator[] = {'a', 'b'};
    ByteReader text(noTerminator, 2);
    text.cstringLength();
    QVERIFY(text.failed());
}

// Nothing here needs an event loop or a window, so the tests run without an application object.
QTEST_APPLESS_MAIN(tst_Decode)
#include "tst_decode.moc"
