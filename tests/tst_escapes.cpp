// Text of the file in listings: control characters, separators and lone
// surrogates escaped as Java source escapes them, a backslash doubled only
// where it would read as an escape, so that a reader gets every string back
// exactly; and a listing with such strings has the rows, headings and search
// hits of the same listing with blanks in their place.
#include "TestSupport.h"

#include "base/EscapedText.h"
#include "listing/ListingText.h"
#include "session/AppSession.h"

#include <QtTest/QtTest>

#include <random>

using namespace corvane;
using namespace testsupport;

namespace {

// MUTF-8 of one UTF-16 code unit, NUL in two bytes.
void appendUnit(std::string& out, uint32_t unit)
{
    if (unit != 0 && unit < 0x80) {
        out += char(unit);
    } else if (unit < 0x800) {
        out += char(0xC0 | (unit >> 6));
        out += char(0x80 | (unit & 0x3F));
    } else {
        out += char(0xE0 | (unit >> 12));
        out += char(0x80 | ((unit >> 6) & 0x3F));
        out += char(0x80 | (unit & 0x3F));
    }
}

// How a reader of listings takes an escaped text back: \\ is a backslash,
// \t \n \r \b \f \0 and \uXXXX what Java source means by them, and a
// backslash before anything else is a backslash.
std::string readBack(const std::string& escaped)
{
    std::string text;
    for (size_t k = 0; k < escaped.size(); ++k) {
        const char next = k + 1 < escaped.size() ? escaped[k + 1] : '\0';
        if (escaped[k] != '\\' || !std::strchr("\\ntrbf0u", next) || next == '\0') {
            text += escaped[k];
            continue;
        }
        ++k;
        switch (next) {
        case '\\': text += '\\'; break;
        case 'n': text += '\n'; break;
        case 't': text += '\t'; break;
        case 'r': text += '\r'; break;
        case 'b': text += '\b'; break;
        case 'f': text += '\f'; break;
        case '0': appendUnit(text, 0); break;
        case 'u':
            appendUnit(text, uint32_t(std::stoul(escaped.substr(k + 1, 4), nullptr, 16)));
            k += 4;
            break;
        }
    }
    return text;
}

} // namespace

class tst_Escapes : public QObject {
    Q_OBJECT

private slots:
    void escapes_data();
    void escapes();
    void readersGetEveryTextBack();
    void controlsReadAsBlanks();
};

void tst_Escapes::escapes_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("plain") << QByteArray("Hello, world") << QByteArray("Hello, world");
    QTest::newRow("Java's letters") << QByteArray("a\tb\rc\nd\be\ff") << QByteArray("a\\tb\\rc\\nd\\be\\ff");
    QTest::newRow("NUL") << QByteArray("a\xC0\x80" "b") << QByteArray("a\\0b");
    QTest::newRow("NUL before a digit") << QByteArray("\xC0\x80" "2") << QByteArray("\\u00002");
    QTest::newRow("other C0, DEL") << QByteArray("\x01\x1c\x7f") << QByteArray("\\u0001\\u001c\\u007f");
    QTest::newRow("C1") << QByteArray("\xC2\x85\xC2\x9F\xC2\xA0") << QByteArray("\\u0085\\u009f\xC2\xA0");
    QTest::newRow("separators") << QByteArray("\xE2\x80\xA8\xE2\x80\xA9") << QByteArray("\\u2028\\u2029");
    QTest::newRow("a surrogate pair stays") << QByteArray("\xED\xA0\xBD\xED\xB8\x80") << QByteArray("\xED\xA0\xBD\xED\xB8\x80");
    QTest::newRow("lone surrogates") << QByteArray("\xED\xA0\x80x\xED\xB8\x80") << QByteArray("\\ud800x\\ude00");
    QTest::newRow("backslash before a letter") << QByteArray("\\d\\w") << QByteArray("\\d\\w");
    QTest::newRow("backslash before n") << QByteArray("a\\n") << QByteArray("a\\\\n");
    QTest::newRow("backslash before a line feed") << QByteArray("a\\\n") << QByteArray("a\\\\\\n");
    QTest::newRow("two backslashes") << QByteArray("\\\\") << QByteArray("\\\\\\");
    QTest::newRow("backslash at the end") << QByteArray("a\\") << QByteArray("a\\");
    QTest::newRow("not MUTF-8") << QByteArray("\xFF\xC0x\xC3\xA9") << QByteArray("\xFF\xC0x\xC3\xA9");
}

void tst_Escapes::escapes()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, written);
    QCOMPARE(QByteArray::fromStdString(Escaped(text.toStdString())), written);
}

// Whatever the bytes, what is written holds no control character and reads
// back as the text: the escapes are unambiguous.
void tst_Escapes::readersGetEveryTextBack()
{
    const std::vector<std::string> pieces = {"\\", "n", "t", "0", "7", "u", "a", "\x01", "\n", "\r", "\x7f",
                                             "\xC0\x80", "\xC2\x85", "\xE2\x80\xA8", "\xED\xA0\x80", "\xED\xB0\x80",
                                             "\xC3\xA9"};
    std::mt19937 random(20261214);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        const size_t length = random() % 10;
        for (size_t k = 0; k < length; ++k)
            text += pieces[random() % pieces.size()];
        const std::string written = Escaped(text);
        QVERIFY(std::none_of(written.begin(), written.end(), [](char c) { return uint8_t(c) < 0x20 || c == 0x7F; }));
        QCOMPARE(QByteArray::fromStdString(readBack(written)), QByteArray::fromStdString(text));
    }
}

// The same class with control characters, and with blanks in their place:
// row for row the same kinds, the same headings, the same search hits.
void tst_Escapes::controlsReadAsBlanks()
{
    Expected<std::unique_ptr<AppSession>> opened =
        AppSession::Open(QStringLiteral(CORVANE_FIXTURES "/escapes/escapes.dex").toStdString());
    QVERIFY(opened.ok());
    const auto rowsOf = [&](const char* descriptor) {
        const ClassRef found = *(*opened)->FindClass(descriptor);
        return ParseListing(QByteArray::fromStdString((*opened)->RenderClass(found.dex, found.classIndex).text));
    };
    const std::vector<ListingRow> controls = rowsOf("Le/Controls;");
    const std::vector<ListingRow> blanks = rowsOf("Le/Blanks;");
    QCOMPARE(controls.size(), blanks.size());
    for (size_t r = 0; r < controls.size(); ++r) {
        QCOMPARE(controls[r].kind, blanks[r].kind);
        QCOMPARE(controls[r].heading.isEmpty(), blanks[r].heading.isEmpty());
        QCOMPARE(controls[r].text.contains("return"), blanks[r].text.contains("return"));
        QVERIFY(std::none_of(controls[r].text.begin(), controls[r].text.end(), [](QChar c) { return c.category() == QChar::Other_Control; }));
    }
    const auto row = [&](const char* text) {
        return std::find_if(controls.begin(), controls.end(), [&](const ListingRow& r) { return r.text.contains(text); });
    };
    QVERIFY(row("local\\fname = \"tab\\there\\rcr\\u000bvt\\fff\\u0085nel\\u2028ls\\0nul\\u001cfs\\\\n\"") != controls.end());
    QVERIFY(row("java.lang.String local\\fname = v0") != controls.end());
    QVERIFY(row("\"\\u2029\\ud800 \\d \\\\\\ \\\\u\"") != controls.end());
}

QTEST_APPLESS_MAIN(tst_Escapes)
#include "tst_escapes.moc"
