/*
 * Checks the listing parser, the byte-level line search, the caseless finder and the search over
 * many files, mostly by setting a fast path beside a slower, plainer computation of the same
 * answer. The table-driven tests feed small byte strings with spelled-out results, while the
 * search tests write some three hundred files to a temporary directory and compare the hits handed
 * to callbacks with those of a sequential walk. The parser defines what counts as a row here, so
 * the file and row numbers of both walks must mean the same thing. Callbacks record into local
 * vectors, and their return values tell the search whether to go on.
 */
#include "base/CaselessAsciiFinder.h"
#include "listing/ListingSearch.h"
#include "listing/ListingText.h"

#include <QtTest/QtTest>

#include <algorithm>
#include <random>
#include <tuple>
#include <vector>

using namespace corvane;

Q_DECLARE_METATYPE(corvane::RowKind)

class tst_ListingText : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with the slot of the same name plus _data, runs the latter first and
    // then calls the test once per table row. Renaming one of a pair without the other leaves the
    // QFETCH calls without their columns.
    void rows_data();
    void rows();
    void lineCount_data();
    void lineCount();
    void findLines_data();
    void findLines();
    void partsParseLikeTheWhole();
    void searchPassesOverOnlyFilesWithoutAMatch_data();
    void searchPassesOverOnlyFilesWithoutAMatch();
    void caselessFinderFindsWhatAPlainSearchFinds();
    void searchHandsOnHitsInFileOrder();
    void searchStopsWhenAsked();
};

namespace {

// One match as the hit callback receives it, with the pair of positions split into two fields.
// Both the search under test and the sequential walk produce this type, so whole result lists can
// be compared with one ==.
struct Hit {
    // Position in the vector of paths given to the search, not the number in the file's name. The
    // two differ once the missing and the empty path have been inserted.
    size_t file = 0;
    int row = 0;
    QString text;
    qsizetype matchStart = 0;
    qsizetype matchLength = 0;
    bool operator==(const Hit& other) const
    {
        // All five fields take part, so a hit with the right row but a shifted match start still
        // makes the lists differ.
        return std::tie(file, row, text, matchStart, matchLength)
            == std::tie(other.file, other.row, other.text, other.matchStart, other.matchLength);
    }
};

// Listing files in dir whose sizes differ by orders of magnitude, so that
// searches side by side end out of file order; one path names no file and
// one is empty. Rows hold "invoke" in either case, in an extra comment, in
// both, twice, after a marker, on the last line; a few files hold a carriage
// return inside a line, and some lines end in a line feed alone.
std::vector<QString> writeListings(const QDir& dir)
{
    std::vector<QString> files;
    for (int f = 0; f < 300; ++f) {
        QByteArray listing = "<DEF_CLASS>public class C" + QByteArray::number(f) + "\r\n<DEF_CLASS_START>{\r\n";
        // Multiples of 37 from 0 to 296 give nine files of 20000 rows; the others get 0 to 4. The
        // first path is one of the large files, so later small ones can be finished long before
        // it.
        const int rows = f % 37 == 0 ? 20000 : f % 5;
        for (int r = 0; r < rows; ++r) {
            // The first divisor that fits wins: row 77 is divisible by 7 and 11 and becomes an
            // INVOKE call, not a nop with an extra comment. Row 0 also takes the first branch, so
            // a small file with at least one generated row holds an upper-case match. The nop rows
            // name invoke in their extra comment alone and must give no hit.
            listing += r % 7 == 0 ? "        v0.INVOKE(" + QByteArray::number(r) + ");\r\n"
                : r % 11 == 0 ? "<DEF_EXTRA_COMMENT>invoke-virtual<_DEF_EXTRA_COMMENT>        nop;\r\n"
                : r % 13 == 0 ? "<DEF_EXTRA_COMMENT>invoke-static<_DEF_EXTRA_COMMENT>    invoke(); Invoke();\n"
                : r % 17 == 0 ? "<DEF_METHOD>    public void invoke()\r\n"
                              : "        v" + QByteArray::number(r % 16) + " = 0;\r\n";
        }
        // Files 1, 51, 101 and so on up to 251 get this line. Its bytes do not contain the word in
        // one piece, but the row's text does once the carriage return is dropped, so a search on
        // raw bytes alone would lose the hit.
        if (f % 50 == 1)
            listing += "    inv\roke();\r\n";
        // Neither ending has a line feed. Two files in three therefore finish with a match on an
        // unterminated line, which is lost if rows are emitted only at line feeds.
        listing += f % 3 == 0 ? "<DEF_CLASS_END>}\r" : "    invoke();";
        QFile file(dir.filePath(QStringLiteral("C%1.ulk").arg(f)));
        // An empty vector signals failure, which the callers check before searching. A short write
        // counts as failure too, since a truncated file would change the expected hits. The QFile
        // closes at the end of each pass, so the bytes are flushed before anything reads them.
        if (!file.open(QIODevice::WriteOnly) || file.write(listing) != listing.size())
            return {};
        files.push_back(file.fileName());
    }
    // The order of the two inserts fixes the final positions: the missing file lands at 3, C3
    // moves to 4 and the empty path lands at 5. From C4 on, a file's position is its number plus
    // 2, and the vector holds 302 paths.
    files.insert(files.begin() + 3, dir.filePath(QStringLiteral("missing.ulk")));
    files.insert(files.begin() + 5, QString());
    return files;
}

// The hits the listings' rows give, one file after the other.
std::vector<Hit> hitsOneByOne(const std::vector<QString>& files, const RowMatcher& matcher)
{
    std::vector<Hit> hits;
    for (size_t f = 0; f < files.size(); ++f) {
        QFile file(files[f]);
        // A path that is empty or cannot be opened is parsed as no bytes, which gives a single
        // empty row and so no hit for the word searched. It still uses up its index, keeping later
        // file numbers in step with the search. Testing for the empty path first avoids opening a
        // QFile without a name.
        const std::vector<ListingRow> rows =
            ParseListing(!files[f].isEmpty() && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
        for (size_t r = 0; r < rows.size(); ++r) {
            // At most one hit is recorded per row, so a row reading "invoke(); Invoke();" counts
            // once. The search under test must do the same for the lists to agree.
            if (const auto match = matcher.Find(rows[r].text))
                hits.push_back({f, int(r), rows[r].text, match->first, match->second});
        }
    }
    return hits;
}

} // namespace

// The expected count is the number of line feeds plus one. "a\r\nb\r\n" has two line feeds and
// gives 3, the last row being empty; a final carriage return adds none, so the class end example
// has one line feed and gives 2.
void tst_ListingText::lineCount_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("rows");
    QTest::newRow("k CR LF lines give k + 1 rows") << QByteArray("a\r\nb\r\n") << 3;
    QTest::newRow("last line ended by CR alone") << QByteArray("a\r\n<DEF_CLASS_END>}\r") << 2;
    QTest::newRow("line feed inside an annotation string") << QByteArray("      value = \"a\nb\"\r\n") << 3;
    QTest::newRow("empty file") << QByteArray() << 1;
}

// Line feeds end lines; carriage returns are dropped.
void tst_ListingText::lineCount()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, rows);
    // The parser and the line splitter must agree on the count, because a line index found through
    // one is only useful as a row index if both cut the bytes at the same places.
    QCOMPARE(int(ParseListing(bytes).size()), rows);
    QCOMPARE(int(SplitListingLines(bytes).size()), rows);
}

// Texts, comments and kinds are parallel lists with one entry per row, whereas headings lists only
// the rows of kind Heading, in order, and may be shorter. Kinds are kept as int so they can be
// compared and printed without teaching the test library about the enum.
void tst_ListingText::rows_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("comments");
    QTest::addColumn<QList<int>>("kinds");  // RowKind per row
    QTest::addColumn<QStringList>("headings");

    const int P = int(RowKind::Plain), H = int(RowKind::Heading), B = int(RowKind::BlockComment),
              L = int(RowKind::LineComment);
    // Seven line feeds give eight rows. The markers vanish from the text, yet only the class and
    // method markers make a Heading: the rows that begin with the class start and end markers stay
    // Plain. Blanks after a marker survive, as in the indented method row.
    QTest::newRow("class listing")
        << QByteArray("/* Original source file: Foo.java */\r\n\r\n<DEF_CLASS>public class Foo\r\n"
                      "<DEF_CLASS_START>{ \r\n    // note\r\n<DEF_METHOD>    public void run()\r\n    { }\r\n"
                      "<DEF_CLASS_END>}\r")
        << QStringList{"/* Original source file: Foo.java */", "", "public class Foo", "{ ", "    // note",
                       "    public void run()", "    { }", "}"}
        << QStringList(8, QString()) << QList<int>{B, P, H, P, L, H, P, P}
        << QStringList{"public class Foo", "    public void run()"};
    // What stands between the two markers moves to the row's comment and the rest, with its
    // indentation, is the text. The second line has no line ending and must still be split the
    // same way.
    QTest::newRow("extra comment")
        << QByteArray("<DEF_EXTRA_COMMENT>nop<_DEF_EXTRA_COMMENT>        nop;\r\n"
                      "<DEF_EXTRA_COMMENT>iget: int  A<_DEF_EXTRA_COMMENT>        v0 = p1->x;")
        << QStringList{"        nop;", "        v0 = p1->x;"} << QStringList{"nop", "iget: int  A"}
        << QList<int>{P, P} << QStringList{};
    // With no end marker there is no telling where the comment stops, so the remainder of the line
    // is given as both comment and text and nothing is lost from view.
    QTest::newRow("extra comment without its end")
        << QByteArray("<DEF_EXTRA_COMMENT>open text") << QStringList{"open text"} << QStringList{"open text"}
        << QList<int>{P} << QStringList{};
    // Only the writer puts text at position 0 of a line; after blanks a
    // marker is the file's text, such as the name of a field's type.
    QTest::newRow("a marker after blanks is text")
        << QByteArray("    <DEF_METHOD> x;\r\n       <DEF_EXTRA_COMMENT>forged<_DEF_EXTRA_COMMENT>;\r\n"
                      "\t<DEF_CLASS>y")
        << QStringList{"    <DEF_METHOD> x;", "       <DEF_EXTRA_COMMENT>forged<_DEF_EXTRA_COMMENT>;", "\t<DEF_CLASS>y"}
        << QStringList(3, QString()) << QList<int>{P, P, P} << QStringList{};
    // The first line opens a block comment that the third closes. The marked line between them is
    // still a Heading, and it must not end the comment either: the row after it is BlockComment
    // again, and only "after" is Plain.
    QTest::newRow("a file string cannot hide a method in a block comment")
        << QByteArray("       /*x;\r\n<DEF_METHOD>    m()\r\n    x */\r\nafter")
        << QStringList{"       /*x;", "    m()", "    x */", "after"} << QStringList(4, QString())
        << QList<int>{B, H, B, P} << QStringList{"    m()"};
    // The literal is split before the letter e because a hexadecimal escape takes in all hex
    // digits that follow; joined, \x9f and e would be read as one escape. The same split is used
    // in other literals below.
    QTest::newRow("decoded text") << QByteArray("v0 = \"Gr\xc3\xbc\xc3\x9f" "e \xe4\xbd\xa0\";")
                                  << QStringList{QStringLiteral("v0 = \"Grüße 你\";")} << QStringList{QString()}
                                  << QList<int>{P} << QStringList{};
}

void tst_ListingText::rows()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, comments);
    QFETCH(QList<int>, kinds);
    QFETCH(QStringList, headings);
    const std::vector<ListingRow> rows = ParseListing(bytes);
    // The row count is compared first, since QCOMPARE leaves the function on a mismatch and the
    // loop below indexes the expected lists by row.
    QCOMPARE(int(rows.size()), texts.size());
    QStringList actualHeadings;
    for (size_t r = 0; r < rows.size(); ++r) {
        QCOMPARE(rows[r].text, texts[int(r)]);
        QCOMPARE(rows[r].extraComment, comments[int(r)]);
        QCOMPARE(int(rows[r].kind), kinds[int(r)]);
        // Headings are gathered from Heading rows alone, then compared as a whole after the loop,
        // so a missing or additional one shows up as a list difference.
        if (rows[r].kind == RowKind::Heading)
            actualHeadings << rows[r].heading;
    }
    QCOMPARE(actualHeadings, headings);
}

// There is no column for the expected lines: the test works them out from the decoded lines. A new
// case needs just bytes and a needle.
void tst_ListingText::findLines_data()
{
    QTest::addColumn<QByteArray>("listing");
    QTest::addColumn<QString>("needle");
    // The emoji is stored as two surrogates of three bytes each: ED A0 BD is D83D and ED B8 80 is
    // DE00, which together are U+1F600. Standard UTF-8 would use four bytes, so encoding the
    // needle that way would not find these bytes.
    const QByteArray text = "first line\r\n    v0 = \"Hello World\";\r\n\r\nhello world\r\nGr\xc3\xbc\xc3\x9f" "e \xed\xa0\xbd\xed\xb8\x80\r\n"
                            "<DEF_CLASS_END>}\r";
    QTest::newRow("plain") << text << "Hello World";
    QTest::newRow("case counts") << text << "hello";
    QTest::newRow("empty needle") << text << "";
    QTest::newRow("non-ASCII") << text << QStringLiteral("Grüße");
    QTest::newRow("supplementary character") << text << QStringLiteral("\U0001F600");
    QTest::newRow("marker") << text << "<DEF_CLASS_END>";
    QTest::newRow("last line") << text << "}";
    QTest::newRow("absent") << text << "nowhere";
    // The first line holds the needle twice, but its index may appear in the result once.
    QTest::newRow("once per line") << QByteArray("aa aa\r\naa\r\n") << "aa";
    // In the first line b and c are separated in the bytes and adjacent in the text, so both lines
    // are expected: 0 and 1.
    QTest::newRow("carriage return inside a line") << QByteArray("ab\rcd\r\nabcd\r\n") << "bc";
    // C0 80 is the two-byte form of U+0000. The needle is assembled around QChar(0) because a
    // plain C string would end at the zero and leave just the a.
    QTest::newRow("encoded NUL") << QByteArray("a\xc0\x80z\r\n") << QString(QLatin1String("a")) + QChar(0) + "z";
}

// The byte search finds exactly the lines whose decoded text holds the needle.
void tst_ListingText::findLines()
{
    QFETCH(QByteArray, listing);
    QFETCH(QString, needle);
    QList<int> expected;
    const QStringList lines = SplitListingLines(listing);
    // Decoding all lines and asking each one is the slow reference. The indexes come out ascending
    // and without repeats, and the byte search must return them in exactly that form.
    for (int k = 0; k < lines.size(); ++k) {
        if (lines[k].contains(needle))
            expected << k;
    }
    QCOMPARE(FindLinesContaining(listing, needle), expected);
}

// Split at any line start, the two parts give the rows of the whole.
void tst_ListingText::partsParseLikeTheWhole()
{
    // The sample has a comment opened on one line and closed several lines later, with a method
    // marker and a quoted comment end in between. Cuts inside that stretch are the ones where the
    // second part depends on what came before.
    const QByteArray listing = "/* Original source file: A.java */\r\n\r\n<DEF_CLASS>public class A\r\n"
                               "<DEF_CLASS_START>{ \r\n    /*\r\n<DEF_METHOD>    hidden\r\n      x = \"*/\"\r\n"
                               "    */\r\n<DEF_METHOD>    public void m()\r\n    {\r\n"
                               "<DEF_EXTRA_COMMENT>nop<_DEF_EXTRA_COMMENT>        nop;\r\n    /* one */\r\n"
                               "    // line\r\n    }\r\n\r\n<DEF_CLASS_END>}\r";
    const std::vector<ListingRow> whole = ParseListing(listing);
    for (qsizetype cut = 0; cut <= listing.size(); ++cut) {
        // Cut positions other than 0 count only directly after a line feed. Elsewhere a line would
        // be torn in two and the parts would give one row too many.
        if (cut > 0 && listing.at(cut - 1) != '\n')
            continue;
        std::vector<ListingRow> parts;
        const auto sink = [&parts](ListingRow&& row) { parts.push_back(std::move(row)); };
        // The length cut - 1 leaves out the line feed before the cut. Passing it along would make
        // the first part end with an additional empty row: for "a\nb" cut at 2, the first part is
        // "a" and yields one row, not two. With cut 0 there is no first part.
        if (cut > 0)
            ParseListingPart(listing.constData(), size_t(cut - 1), false, sink);
        // The second part cannot see whether a block comment began earlier, so that state is
        // worked out from the same bytes the first part covered and passed in. With false here,
        // rows inside the long comment would lose their BlockComment kind.
        ParseListingPart(listing.constData() + cut, size_t(listing.size() - cut),
                         cut > 0 && BlockCommentOpenAfter(listing.constData(), size_t(cut - 1)), sink);
        QCOMPARE(parts.size(), whole.size());
        for (size_t r = 0; r < whole.size(); ++r) {
            QCOMPARE(parts[r].text, whole[r].text);
            QCOMPARE(int(parts[r].kind), int(whole[r].kind));
            QCOMPARE(parts[r].extraComment, whole[r].extraComment);
        }
    }
}

// The mayMatch column is the exact answer wanted, not merely a permitted one. A false means the
// file can be skipped without being parsed; a true may turn out to hold no matching row, as
// several cases at the end show.
void tst_ListingText::searchPassesOverOnlyFilesWithoutAMatch_data()
{
    QTest::addColumn<QByteArray>("listing");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("regular");
    QTest::addColumn<bool>("mayMatch");
    QTest::newRow("in a row, other case") << QByteArray("    x = INVOKE();\n") << "invoke" << false << true;
    QTest::newRow("nowhere") << QByteArray("    x = 1;\n") << "invoke" << false << false;
    // The pattern occurs in the bytes but only in closed extra comments, which are not part of a
    // row's text, so the file is still passed over.
    QTest::newRow("only in extra comments")
        << QByteArray("<DEF_EXTRA_COMMENT>invoke-virtual<_DEF_EXTRA_COMMENT>    x = 1;\n"
                      "<DEF_EXTRA_COMMENT>invoke-static, invoke<_DEF_EXTRA_COMMENT>    y = 2;\n")
        << "invoke" << false << false;
    // The marker itself contains EXTRA, which a caseless search would take for the pattern unless
    // markers are skipped along with the comment.
    QTest::newRow("in the markers") << QByteArray("<DEF_EXTRA_COMMENT>a<_DEF_EXTRA_COMMENT>    x;\n") << "extra"
                                    << false << false;
    QTest::newRow("after an extra comment")
        << QByteArray("<DEF_EXTRA_COMMENT>invoke<_DEF_EXTRA_COMMENT>    invoke();\n") << "invoke" << false << true;
    // Here the comment text is also the row's text, as the parser treats an unclosed comment, so
    // skipping it would lose a real match.
    QTest::newRow("extra comment never closed") << QByteArray("<DEF_EXTRA_COMMENT>invoke\n") << "invoke" << false
                                                << true;
    QTest::newRow("carriage return inside") << QByteArray("    inv\roke();\n") << "invoke" << false << true;
    QTest::newRow("lines ended as written, nowhere")
        << QByteArray("<DEF_EXTRA_COMMENT>invoke-virtual<_DEF_EXTRA_COMMENT>    x = 1;\r\n    y = 2;\r\n") << "invoke"
        << false << false;
    QTest::newRow("lines ended as written, in a row")
        << QByteArray("    x = 1;\r\n<DEF_EXTRA_COMMENT>a<_DEF_EXTRA_COMMENT>    y = Invoke();\r\n") << "invoke"
        << false << true;
    QTest::newRow("carriage return inside, lines ended as written")
        << QByteArray("    inv\r\roke();\r\n") << "invoke" << false << true;
    // U+212A folds to k and U+017F, in the next case, folds to s. Both are characters beyond ASCII
    // that match ASCII letters without regard to case, so comparing ASCII bytes alone would
    // wrongly rule these files out.
    QTest::newRow("Kelvin sign") << QByteArray("    invo\xE2\x84\xAA" "e();\n") << "invoke" << false << true;
    QTest::newRow("long s") << QByteArray("    cla\xC5\xBF\xC5\xBF;\n") << "class" << false << true;
    // C1 A9 is a two-byte spelling of the letter i: 1 shifted left by 6 plus 29 hex is 69 hex. The
    // three-byte form E0 81 A9 below comes to the same value.
    QTest::newRow("overlong form") << QByteArray("    \xC0\x80 \xC1\xA9nvoke();\n") << "invoke" << false << true;
    QTest::newRow("overlong form of three bytes") << QByteArray("    \xE0\x81\xA9nvoke();\n") << "invoke" << false
                                                  << true;
    // The lead byte has no byte after it, so no letter can be made out. The answer leans towards
    // reading the file, which costs time but loses no row.
    QTest::newRow("overlong lead byte at the end") << QByteArray("    nvoke();\n\xC0") << "invoke" << false << true;
    // C0 80 stands for zero, and E0 A4 85 is a regular three-byte character, U+0905. Neither
    // spells an ASCII letter, so they must not force a full read the way the overlong letters
    // above do.
    QTest::newRow("U+0000 and three bytes, nowhere")
        << QByteArray("    s = \"\xC0\x80\xE0\xA4\x85\";\n") << "invoke" << false << false;
    // For a regular expression, and for the pattern beyond ASCII in the last case, the answer is
    // true though no row matches: the file has to be read row by row.
    QTest::newRow("expression") << QByteArray("    x = 1;\n") << "y" << true << true;
    QTest::newRow("text beyond ASCII") << QByteArray("    x = 1;\n") << QString::fromUtf8("\xC3\xA9") << false
                                       << true;
}

// A file passed over holds no row that matches; one that may hold one is read row by row.
void tst_ListingText::searchPassesOverOnlyFilesWithoutAMatch()
{
    QFETCH(QByteArray, listing);
    QFETCH(QString, pattern);
    QFETCH(bool, regular);
    QFETCH(bool, mayMatch);
    const RowMatcher matcher(pattern, regular);
    bool rowMatches = false;
    // The matcher is applied to the row's text and not to its extra comment, which is what makes
    // the cases with the pattern only in comments count as no match.
    for (const ListingRow& row : ParseListing(listing))
        rowMatches = rowMatches || matcher.Find(row.text).has_value();
    QCOMPARE(matcher.MayMatchIn(listing.constData(), size_t(listing.size())), mayMatch);
    // The rule that protects results: if a row matches, the quick check must have said true. The
    // comparison above already pins the value, while this one catches a table entry that itself
    // contradicts the rows.
    QVERIFY(!rowMatches || mayMatch);
}

// Texts of letters in both cases, the bytes just beside the letters and
// bytes beyond ASCII, searched from every start for texts they hold and texts
// they may not: the finder stops where a byte by byte comparison first holds.
void tst_ListingText::caselessFinderFindsWhatAPlainSearchFinds()
{
    // The signs @ and [ border the capitals, and the backquote and { the small letters. Each of
    // the pairs @ and backquote, [ and {, C1 and E1 differs by 20 hex just as A and a do, so a
    // finder that folds case by that bit alone would take them for equal.
    const std::string alphabet = "aAbBkKzZ@[`{ \x80\xC1\xE1\xFA";
    // A fixed seed makes each run try the same texts, so a failure can be repeated. Drawing one
    // more random number anywhere changes the cases after it.
    std::mt19937 random(7);
    const auto pick = [&](size_t length) {
        std::string text;
        for (size_t k = 0; k < length; ++k)
            text += alphabet[random() % alphabet.size()];
        return text;
    };
    // Folds A to Z only; other bytes, including those above 7F, must match exactly.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
    // The caller must make sure that at plus the text's length stays within bytes, as nothing is
    // checked here.
    const auto standsAt = [&](const std::string& bytes, const std::string& text, size_t at) {
        for (size_t k = 0; k < text.size(); ++k) {
            if (lower(bytes[at + k]) != lower(text[k]))
                return false;
        }
        return true;
    };
    for (int round = 0; round < 300; ++round) {
        const std::string bytes = pick(random() % 90);
        const size_t length = 1 + random() % 5;
        const size_t taken = bytes.size() > length ? random() % (bytes.size() - length) : 0;
        // Even rounds cut the text out of the bytes, when these are long enough, so a match is
        // certain to exist; the other rounds use random text of 1 to 5 bytes that may be absent.
        const std::string text = round % 2 == 0 && bytes.size() > length ? bytes.substr(taken, length) : pick(length);
        const CaselessAsciiFinder finder(text);
        // Starts run to one past the end. At size() and beyond no non-empty text fits, and the
        // finder must answer npos without reading outside the bytes.
        for (size_t from = 0; from <= bytes.size() + 1; ++from) {
            size_t expected = std::string_view::npos;
            // Written as a sum because bytes.size() - text.size() would wrap around for a text
            // longer than the bytes. The loop stops at the first match, which is the answer
            // wanted.
            for (size_t at = from; at + text.size() <= bytes.size() && expected == std::string_view::npos; ++at) {
                if (standsAt(bytes, text, at))
                    expected = at;
            }
            QCOMPARE(finder.Find(bytes, from), expected);
        }
    }
    // An empty text is found right where the search starts.
    QCOMPARE(CaselessAsciiFinder("").Find("abc", 2), size_t(2));
}

// However the files' searches end, the hits and the files done come in the
// order of the files, as one file after the other gives them.
void tst_ListingText::searchHandsOnHitsInFileOrder()
{
    QTemporaryDir dir;
    const std::vector<QString> files = writeListings(QDir(dir.path()));
    QVERIFY(!files.empty());
    const RowMatcher matcher(QStringLiteral("invoke"), false);
    // Both callbacks append to these vectors without a lock, so the test relies on their calls not
    // overlapping, even when files are searched side by side.
    std::vector<Hit> hits;
    std::vector<size_t> done;
    SearchListingFiles(
        files, matcher,
        [&](size_t file, int row, const QString& text, std::pair<qsizetype, qsizetype> match) {
            hits.push_back({file, row, text, match.first, match.second});
            return true;
        },
        [&](size_t files) {
            // The parameter is the number of files done so far and hides the vector of the same
            // name inside the lambda.
            done.push_back(files);
            return true;
        });
    const std::vector<Hit> expected = hitsOneByOne(files, matcher);
    // Guards against two empty or tiny lists agreeing by accident.
    QVERIFY(expected.size() > 1000);
    QVERIFY(hits == expected);
    // The missing and the empty path are reported as done too, so the counts run 1, 2, 3 up to 302
    // without a gap.
    QCOMPARE(done.size(), files.size());
    for (size_t k = 0; k < done.size(); ++k)
        QCOMPARE(done[k], k + 1);
}

// Once found or carryOn says no, nothing more is handed on: the hits are the
// first ones.
void tst_ListingText::searchStopsWhenAsked()
{
    QTemporaryDir dir;
    const std::vector<QString> files = writeListings(QDir(dir.path()));
    QVERIFY(!files.empty());
    const RowMatcher matcher(QStringLiteral("invoke"), false);
    const std::vector<Hit> all = hitsOneByOne(files, matcher);
    // The first file alone has 2858 rows divisible by 7, so the limit of 1500 falls in the middle
    // of it, while later files may already have been searched. It also means the expected list is
    // long enough for the slice taken below.
    constexpr size_t kWanted = 1500;
    std::vector<Hit> hits;
    bool calledAfterNo = false;
    SearchListingFiles(
        files, matcher,
        [&](size_t file, int row, const QString& text, std::pair<qsizetype, qsizetype> match) {
            // Checked before the push: at the 1500th call the size is still 1499, so the flag
            // stays false; a further call would find 1500 and set it. The second callback makes
            // the same check, so no file may be reported done after the refusal either.
            calledAfterNo = calledAfterNo || hits.size() >= kWanted;
            hits.push_back({file, row, text, match.first, match.second});
            return hits.size() < kWanted;
        },
        [&](size_t) {
            calledAfterNo = calledAfterNo || hits.size() >= kWanted;
            return true;
        });
    QVERIFY(!calledAfterNo);
    QVERIFY(hits == std::vector<Hit>(all.begin(), all.begin() + kWanted));

    constexpr size_t kFiles = 120;
    hits.clear();
    size_t lastDone = 0;
    SearchListingFiles(
        files, matcher,
        [&](size_t file, int row, const QString& text, std::pair<qsizetype, qsizetype> match) {
            hits.push_back({file, row, text, match.first, match.second});
            return true;
        },
        [&](size_t done) {
            // Keeps the latest count, so a call after the refusal at 120 would leave 121 or more
            // here and fail the comparison below.
            lastDone = done;
            return done < kFiles;
        });
    QCOMPARE(lastDone, kFiles);
    // The expected hits are ordered by file, so the first one from position 120 on marks the end
    // of what may be handed over. Position 120 is C118, which does hold matches, so running one
    // file too far would be noticed.
    const auto firstLater = std::find_if(all.begin(), all.end(), [](const Hit& hit) { return hit.file >= kFiles; });
    QVERIFY(hits == std::vector<Hit>(all.begin(), firstLater));
}

// Supplies a main without creating an application object, which these tests do not need. The moc
// output is included after it because a class with Q_OBJECT defined in a source file needs its
// generated code compiled where the class is visible.
QTEST_APPLESS_MAIN(tst_ListingText)
#include "tst_listingtext.moc"
