// The structured view of method bodies: the control-flow graph of hostile
// code, the shapes each kind of flow takes, the checker's eye for a wrong
// tree, rows that still say what they show, and every real fixture
// structured with no difference from its code.
#include "DexSupport.h"
#include "RowSupport.h"
#include "TestSupport.h"

#include "listing/ClassRendering.h"
#include "session/AppSession.h"
#include "structure/ControlFlow.h"
#include "structure/StructureChecker.h"
#include "structure/Structurer.h"

#include <QtCore/QDir>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <functional>

using namespace corvane;
using namespace testsupport;

namespace {

// Holds the input structure.dex and the golden listing s.Flow.expected. A failed comparison in
// compareGolden leaves its .actual file in this folder too, beside the golden one.
const QString kStructureDir = QStringLiteral(CORVANE_FIXTURES "/structure");

// A try item of hand-made code: what it covers and where its handlers are.
struct HandMadeTry {
    // Counted in 16-bit code units from the start of the instructions, as are the count and the
    // handler addresses below.
    uint32_t start = 0;
    uint16_t count = 0;
    std::vector<uint32_t> typed;  // handler addresses, catching type 0
    // Wider than an address, so that -1 can stand beside the whole 32-bit range.
    int64_t catchAll = -1;        // handler address, -1 for none
};

// A code item made of the given units alone, at the start of its bytes, with
// its try items and their handlers after them.
struct HandMadeCode {
    // Lays the bytes out as a DEX code item: a 16-byte head, the units, padding to four bytes if
    // there are tries, eight bytes per try item, then the list of handlers. The units go in
    // unchecked, so a test can pass code that breaks the format's rules.
    explicit HandMadeCode(const std::vector<uint16_t>& units, const std::vector<HandMadeTry>& tries = {})
        : bytes(16, '\0')
    {
        // In a code item the number of tries stands at byte 6 and the number of units at byte 12.
        // Both are given again in head below, and the two places must agree.
        putU16(bytes, 6, quint16(tries.size()));
        putU32(bytes, 12, quint32(units.size()));
        for (uint16_t u : units) {
            bytes.append(2, '\0');
            putU16(bytes, bytes.size() - 2, u);
        }
        if (!tries.empty()) {
            // Try items start on a four-byte boundary. The head is 16 bytes, so an odd number of
            // units ends two bytes short of one: 5 units end at byte 26, and the padding moves the
            // items to 28.
            if (units.size() & 1)
                bytes.append(2, '\0');
            // ULEB128: seven bits a byte, lowest first, the high bit set while more follow. 300
            // becomes 0xac 0x02. The loop tests at its end, so that 0 still writes one byte.
            const auto uleb = [](QByteArray& to, uint64_t v) {
                do {
                    to.append(char((v & 0x7f) | (v >= 0x80 ? 0x80 : 0)));
                    v >>= 7;
                } while (v);
            };
            QByteArray handlers;
            // The list opens with how many handler sets it holds, here one per try, even if two
            // tries name the same addresses.
            uleb(handlers, tries.size());
            QByteArray items;
            for (const HandMadeTry& t : tries) {
                QByteArray item(8, '\0');
                putU32(item, 0, t.start);
                putU16(item, 4, t.count);
                // A try item finds its handlers by their byte offset from the start of the list,
                // so this must be taken before they are appended. With fewer than 128 tries the
                // count takes one byte, and the first offset is 1.
                putU16(item, 6, quint16(handlers.size()));
                items += item;
                // A size of zero or less announces a catch-all after the typed handlers. One typed
                // handler alone gives 1, one with a catch-all gives -1, and a catch-all alone
                // gives 0.
                const int64_t size = t.catchAll >= 0 ? -int64_t(t.typed.size()) : int64_t(t.typed.size());
                // Masking to seven bits makes a one-byte SLEB128, where -1 is 0x7f. This holds for
                // sizes from -64 to 63; a longer list of handlers would need more bytes.
                uleb(handlers, uint64_t(size) & 0x7f);  // sleb128 of a small size
                for (const uint32_t address : t.typed) {
                    // Each typed handler is a pair, the type index and then the address.
                    uleb(handlers, 0);
                    uleb(handlers, address);
                }
                if (t.catchAll >= 0)
                    uleb(handlers, uint64_t(t.catchAll));
            }
            // The items are gathered apart from the handlers because all of them must come before
            // the list, while their offsets are known only as the list grows.
            bytes += items + handlers;
        }
        bytes.append(16, '\0');
        head.offset = 0;
        head.insns_size = uint32_t(units.size());
        head.tries_size = uint16_t(tries.size());
    }
    // Builds the graph afresh from the bytes at each call. The head's offset of 0 says that the
    // code item starts at the first byte.
    ControlFlowGraph graph() const { return BuildControlFlow(viewOf(bytes), head); }

    QByteArray bytes;
    CodeItemHead head;
};

// The body of the method name in a class listing, its head to its closing brace.
QString methodText(const std::string& listing, const QString& name)
{
    const QString text = QString::fromStdString(listing);
    // The space before the name and the parenthesis after it keep a method from being found by a
    // part of its name. The name goes into the pattern unescaped, so it must hold no characters
    // special to a regular expression.
    const QRegularExpression head(QStringLiteral("<DEF_METHOD>[^\\r\\n]* ") + name + QStringLiteral("\\("));
    const QRegularExpressionMatch found = head.match(text);
    // An unknown method gives an empty text, which shapes() turns into a failure before it looks
    // for any piece.
    if (!found.hasMatch())
        return {};
    // A brace indented by exactly four spaces closes a method. Those of blocks inside the body
    // stand deeper and do not end the search. The brace itself is left out of the result.
    const qsizetype end = text.indexOf(QStringLiteral("\r\n    }\r\n"), found.capturedStart());
    return text.mid(found.capturedStart(), end - found.capturedStart());
}

// The first region of kind in r, depth first.
Region* firstOf(Region& r, RegionKind kind, const std::function<bool(const Region&)>& also = {})
{
    // A region is tested before its children, so of two nested regions of one kind the outer one
    // is found. Without a condition in also, the kind alone decides.
    if (r.kind == kind && (!also || also(r)))
        return &r;
    // The pointer returned leads into the tree itself, so that a caller can change the region in
    // place. It is good only until a vector of children above it is changed.
    for (Region& child : r.children)
        if (Region* found = firstOf(child, kind, also))
            return found;
    return nullptr;
}

// if (v0 == 0) { v0 = 2 } else { v0 = 1 }; return v0; as if-eqz over a goto.
const std::vector<uint16_t> kIfElse{0x0038, 0x0004, 0x1012, 0x0228, 0x2012, 0x000f};
// while (v0 != 0) v0--; return;
const std::vector<uint16_t> kLoop{0x0038, 0x0005, 0x00d8, 0xff00, 0xfc28, 0x000e};
// try { v0 = v0 / v0; } catch (...) { v0 = 0; } v0++; return v0; with the
// handler after the return, going back to the code after the try.
const std::vector<uint16_t> kFarHandler{0x0093, 0x0000, 0x00d8, 0x0100, 0x000f, 0x010d, 0x0012, 0xfb28};
// Covers the two units of the division at 0. The handler at 5 takes the exception, sets v0 to 0 at
// 6, and its goto at 7 goes back five units to 2, the code after the try.
const std::vector<HandMadeTry> kFarHandlerTry{{0, 2, {5}, -1}};

// Writes the listing when it differs from the golden file, for a diff.
void compareGolden(const std::string& text, const QString& expectedPath)
{
    // The comparison is by bytes, line endings included.
    const QByteArray actual = QByteArray::fromStdString(text);
    const QByteArray expected = readAll(expectedPath);
    if (actual != expected) {
        writeAll(expectedPath + QStringLiteral(".actual"), actual);
        // QFAIL returns from this function alone: the calling test is marked as failed but runs
        // on.
        QFAIL(qPrintable(QStringLiteral("differs from %1; see %1.actual").arg(expectedPath)));
    }
}

// The statement lines of a listing without their indentation, the jumps
// (goto, if, switch and what those write on the rows after them) left out:
// what a structured listing must hold once each, as the plain one does.
QStringList statementsOf(const std::string& listing)
{
    QStringList kept;
    for (const QString& line : QString::fromStdString(listing).split(QStringLiteral("\r\n"))) {
        // Keeps the rows that open with an instruction's comment. Braces, heads and the further
        // rows of a statement have none and drop out, so the lines a structured listing adds do
        // not count.
        if (!line.startsWith(QStringLiteral("<DEF_EXTRA_COMMENT>")))
            continue;
        const qsizetype close = line.indexOf(QStringLiteral("<_DEF_EXTRA_COMMENT>"));
        // The opening tag is 19 characters long and the closing one 20, so this is the text
        // between them, the instruction's mnemonic.
        const QString mnemonic = line.mid(19, close - 19);
        const bool jump = mnemonic.startsWith(QStringLiteral("goto")) || mnemonic.startsWith(QStringLiteral("if-"))
            || mnemonic.endsWith(QStringLiteral("-switch"));
        // The indentation stands after the closing tag and grows with nesting, so that part is
        // trimmed; otherwise the same statement would differ between the plain and the structured
        // listing.
        if (!jump)
            kept.push_back(line.left(close + 20) + line.mid(close + 20).trimmed());
    }
    // Structuring may move blocks, so the order is dropped. Duplicates stay in the list, and a
    // statement lost or written twice still shows as a difference.
    kept.sort();
    return kept;
}

} // namespace

// The tests climb from hand-made units to whole apps. HandMadeCode goes through BuildControlFlow,
// StructureRegions and CheckStructure, which returns the differences between a tree and its code,
// none if they agree. The fixture's class and the real DEX files go through RenderClass, whose
// text and rows are compared with the plain listing or a golden file. Whole apps are checked by
// the report that AppSession gathers, and the command line by its output.
class StructureTest : public QObject {
    Q_OBJECT

private slots:
    // The low byte of an instruction's first unit is its opcode, and jump offsets count units from
    // the jump's own address. An empty problem means that the graph must be built.
    void hostileCode_data()
    {
        QTest::addColumn<std::vector<uint16_t>>("units");
        QTest::addColumn<QString>("problem");
        QTest::newRow("good") << kIfElse << QString();
        QTest::newRow("empty") << std::vector<uint16_t>{} << QStringLiteral("no instruction");
        // The goto at 0 leads to 5, but the code has only two units.
        QTest::newRow("jump past the code") << std::vector<uint16_t>{0x0528, 0x000e}
                                            << QStringLiteral("where no instruction starts");
        QTest::newRow("jump before the code") << std::vector<uint16_t>{0xfe28, 0x000e}
                                              << QStringLiteral("where no instruction starts");
        // The goto leads to unit 2, which is the second half of the if-eqz that starts at 1.
        QTest::newRow("jump into an instruction")
            << std::vector<uint16_t>{0x0228, 0x0038, 0xffff, 0x000e} << QStringLiteral("where no instruction starts");
        // Unit 2 starts a packed-switch payload without cases, which is data and no target for a
        // jump.
        QTest::newRow("jump into a payload") << std::vector<uint16_t>{0x0228, 0x000e, 0x0100, 0x0000, 0x0000, 0x0000}
                                             << QStringLiteral("where no instruction starts");
        // The switch looks for its payload three units on, where a return-void stands.
        QTest::newRow("switch without payload") << std::vector<uint16_t>{0x002b, 0x0003, 0x0000, 0x000e}
                                                << QStringLiteral("has no payload");
        // A lone nop: control would go on past the end of the code.
        QTest::newRow("code runs off its end") << std::vector<uint16_t>{0x0000}
                                               << QStringLiteral("runs past its last instruction");
        // The if-eqz at 1 needs two units and has one. It is refused although the return before it
        // means that it is not reached.
        QTest::newRow("instruction cut by the end") << std::vector<uint16_t>{0x000e, 0x0038}
                                                    << QStringLiteral("runs past the end of the code");
        // The nop at 1 brings the array payload to an even address. It would fall through into
        // data, but nothing reaches it, so the graph must accept it.
        QTest::newRow("unreached nop before a payload")
            << std::vector<uint16_t>{0x000e, 0x0000, 0x0300, 0x0001, 0x0000, 0x0000} << QString();
    }
    void hostileCode()
    {
        QFETCH(std::vector<uint16_t>, units);
        QFETCH(QString, problem);
        const HandMadeCode code(units);
        const ControlFlowGraph graph = code.graph();
        QCOMPARE(graph.ok, problem.isEmpty());
        // Every text contains the empty string, so for the good rows this holds whatever the graph
        // says, and the line above is what decides.
        QVERIFY2(QString::fromStdString(graph.problem).contains(problem), graph.problem.c_str());
        // Code that is accepted must also survive structuring, so each good row runs the whole way
        // to the checker.
        if (graph.ok)
            QVERIFY(CheckStructure(graph, StructureRegions(graph).root).empty());
    }

    // Thousands of nested ifs and loops: nesting stops at a depth, the rest
    // keeps gotos, and the structure still checks.
    void deepNesting_data()
    {
        QTest::addColumn<bool>("loops");
        QTest::newRow("ifs") << false;
        QTest::newRow("loops") << true;
    }
    void deepNesting()
    {
        QFETCH(bool, loops);
        constexpr int n = 8000;  // branches of 16 bits reach every block
        std::vector<uint16_t> units;
        if (loops) {
            // The heads take the addresses 0 to n - 1, one unit each, so head k is at address k.
            for (int k = 0; k < n; ++k)
                units.push_back(0x0000);  // nop: loop head k
            // Going from the last head to the first nests the loops: the branch at 8000 closes
            // head 7999, and the last one, at 23998, goes back to head 0. That offset of -23998
            // still fits in 16 bits.
            for (int k = n - 1; k >= 0; --k) {
                const int at = int(units.size());
                units.push_back(0x0039);  // if-nez v0 back to head k
                units.push_back(uint16_t(int16_t(k - at)));
            }
        } else {
            // If k stands at 2k and the return at 2n, so the offset is 2(n - k), at most 16000.
            // Every if skips all the later ones, which nests them n deep.
            for (int k = 0; k < n; ++k) {
                units.push_back(0x0038);  // if-eqz v0 to the return
                units.push_back(uint16_t(2 * (n - k)));
            }
        }
        units.push_back(0x000e);
        const HandMadeCode code(units);
        const ControlFlowGraph graph = code.graph();
        QVERIFY(graph.ok);
        const StructuredRegions regions = StructureRegions(graph);
        // Proves that the limit was met: with everything nested and no goto left, the test would
        // say nothing about code too deep to nest.
        QVERIFY(regions.left[size_t(Unstructured::Depth)] > 0 || regions.gotosLeft() > 0);
        QVERIFY(CheckStructure(graph, regions.root).empty());
    }

    // Thousands of small methods of random jumps (loops entered twice,
    // branches into each other's bodies, switches, try items and their
    // handlers anywhere): each graph structured checks against its code.
    void randomFlow()
    {
        // A fixed seed gives the same methods on every run, so the method number in a failure is
        // enough to find it again. An xorshift state must not be zero, or it would stay zero.
        uint64_t seed = 0x2545F4914F6CDD1DULL;
        // Gives a number from 0 to below - 1; below must not be 0.
        const auto next = [&seed](uint32_t below) {
            seed ^= seed << 13;
            seed ^= seed >> 7;
            seed ^= seed << 17;
            return uint32_t(seed % below);
        };
        uint64_t structured = 0;
        for (int method = 0; method < 3000; ++method) {
            // Instructions first, then their targets among their addresses.
            const uint32_t count = 2 + next(40);
            std::vector<uint32_t> kinds(count), addresses(count);
            uint32_t size = 0;
            for (uint32_t k = 0; k < count; ++k) {
                // The last instruction is a return, so that the code cannot run off its end.
                kinds[k] = k + 1 == count ? 0 : next(6);
                addresses[k] = size;
                // The sizes must match what the switch further down emits: two units for the ifs,
                // three for packed-switch, one for the rest. Otherwise the addresses chosen as
                // targets would fall inside instructions.
                size += kinds[k] == 2 || kinds[k] == 3 || kinds[k] == 5 ? (kinds[k] == 5 ? 3 : 2) : 1;
            }
            // Each switch has a payload of three cases of its own after the code.
            const uint32_t payloads = size + (size & 1);
            // Payloads must start at an even unit, so an odd size is rounded up here and filled
            // with a nop once the code is written.
            std::vector<uint16_t> units;
            // Takes a random instruction's address, less the address of the jump. An offset of 0,
            // a jump to itself, can come up as well.
            const auto target = [&](uint32_t at) { return uint16_t(int16_t(int32_t(addresses[next(count)]) - int32_t(at))); };
            std::vector<uint32_t> switches;
            for (uint32_t k = 0; k < count; ++k) {
                const uint32_t at = addresses[k];
                switch (kinds[k]) {
                case 0: units.push_back(0x000e); break;                          // return-void
                case 1: units.push_back(0x0012); break;                          // const/4 v0, 0
                case 2: units.insert(units.end(), {0x0038, target(at)}); break;  // if-eqz v0
                case 3: units.insert(units.end(), {0x0039, target(at)}); break;  // if-nez v0
                // The offset of a short goto is a signed byte in the upper half of its unit. At
                // most 41 instructions of up to three units, the last of one, make 121 units, so
                // every distance fits.
                case 4: units.push_back(uint16_t(0x28 | (uint16_t(uint8_t(int8_t(int16_t(target(at))))) << 8))); break;
                case 5: {                                                        // packed-switch v0
                    // A payload is 10 units, four of head and two for each of three cases. With
                    // code of 25 units the payloads start at 26, and the second one is at 36, even
                    // again.
                    const int32_t offset = int32_t(payloads + 10 * uint32_t(switches.size())) - int32_t(at);
                    units.insert(units.end(), {0x002b, uint16_t(offset), uint16_t(uint32_t(offset) >> 16)});
                    switches.push_back(at);
                    break;
                }
                }
            }
            if (units.size() & 1)
                units.push_back(0x0000);
            for (const uint32_t from : switches) {
                // The payload's mark, three cases and a first key of 0 in two units: the keys are
                // 0, 1 and 2.
                units.insert(units.end(), {0x0100, 3, 0, 0});
                for (int c = 0; c < 3; ++c) {
                    // Case targets count from the switch instruction and not from the payload,
                    // hence the addresses kept in switches.
                    const int32_t offset = int32_t(addresses[next(count)]) - int32_t(from);
                    units.insert(units.end(), {uint16_t(offset), uint16_t(uint32_t(offset) >> 16)});
                }
            }
            // Up to two try items over runs of whole instructions, one after the other.
            std::vector<HandMadeTry> tries;
            for (uint32_t first = next(count), t = next(3); t > 0 && first + 1 < count; --t) {
                // A try covers one to eight whole instructions and ends before the final return at
                // the latest.
                const uint32_t last = first + 1 + next(std::min<uint32_t>(count - first - 1, 8));
                HandMadeTry item;
                item.start = addresses[first];
                item.count = uint16_t((last < count ? addresses[last] : size) - addresses[first]);
                item.typed.push_back(addresses[next(count)]);
                if (next(2))
                    item.catchAll = addresses[next(count)];
                tries.push_back(item);
                // The next try starts zero to three instructions after this one ends, which keeps
                // the items in ascending order and free of overlap, as the format wants them.
                first = last + next(4);
            }
            const HandMadeCode code(units, tries);
            const ControlFlowGraph graph = code.graph();
            // A method whose graph is refused says nothing about structuring and is passed over.
            // The count after the loop sees to it that more than a third of them are really
            // checked.
            if (!graph.ok)
                continue;
            ++structured;
            const std::vector<std::string> differences = CheckStructure(graph, StructureRegions(graph).root);
            if (!differences.empty())
                QFAIL(qPrintable(QStringLiteral("method %1: %2").arg(method).arg(QString::fromStdString(differences.front()))));
        }
        QVERIFY(structured > 1000);
    }

    // Hand-made code whose handlers stand away from their try checks against
    // its code once structured.
    void handlersAway_data()
    {
        QTest::addColumn<std::vector<uint16_t>>("units");
        // A try reads as start, count, typed handlers, catch-all. In the second row {5, 2, {7},
        // 11} covers units 5 and 6, with a typed handler at 7 and the catch-all at 11, whose goto
        // leads back four units to 7.
        QTest::addColumn<std::vector<HandMadeTry>>("tries");
        QTest::newRow("after the return") << kFarHandler << kFarHandlerTry;
        // The handler is the block right after its try and jumps back to
        // its own start: that jump is no break out of the loop around them.
        QTest::newRow("next to its try, looping to itself")
            << std::vector<uint16_t>{0x000e, 0x000e, 0x0328, 0x0038, 0x0002, 0x0012, 0x0028, 0x0039, 0x0000,
                                     0x0038, 0x0007, 0xfc28, 0x0012, 0x0012, 0x0039, 0xfff3, 0x000e, 0x0000}
            << std::vector<HandMadeTry>{{5, 2, {7}, 11}};
    }
    void handlersAway()
    {
        QFETCH(std::vector<uint16_t>, units);
        QFETCH(std::vector<HandMadeTry>, tries);
        const HandMadeCode code(units, tries);
        const ControlFlowGraph graph = code.graph();
        QVERIFY(graph.ok);
        const std::vector<std::string> differences = CheckStructure(graph, StructureRegions(graph).root);
        QVERIFY2(differences.empty(), differences.empty() ? "" : differences.front().c_str());
    }

    // Each way of getting a tree wrong is seen by the checker.
    void checkerSeesWrongTrees_data()
    {
        QTest::addColumn<std::vector<uint16_t>>("units");
        // Spoils the tree in place and returns whether it found what it meant to change. On false
        // the test fails, so that a tree of another shape cannot pass for one spoilt.
        QTest::addColumn<std::function<bool(Region&)>>("spoil");
        QTest::addColumn<std::vector<HandMadeTry>>("tries");
        using Spoil = std::function<bool(Region&)>;
        QTest::newRow("handler moved into its try's body") << kFarHandler << Spoil([](Region& root) {
            Region* t = firstOf(root, RegionKind::Try);
            // The try must have its body as child 0 and the handler as child 1, the index that the
            // catch holds in body.
            if (!t || t->children.size() != 2 || t->catches.front().body != 1)
                return false;
            for (Region& piece : t->children[1].children)
                t->children[0].children.push_back(std::move(piece));
            t->children.pop_back();
            // The handler's child is gone, so the index must go too, or the catch would point past
            // the children.
            t->catches.front().body = -1;
            return true;
        }) << kFarHandlerTry;
        QTest::newRow("test turned round") << kIfElse << Spoil([](Region& root) {
            Region* r = firstOf(root, RegionKind::If);
            // The comma makes the result true whatever was assigned. The new value of negated may
            // be false, which would read as nothing found.
            return r && (r->negated = !r->negated, true);
        }) << std::vector<HandMadeTry>{};
        QTest::newRow("then and else swapped") << kIfElse << Spoil([](Region& root) {
            Region* r = firstOf(root, RegionKind::If);
            // Child 1 exists only if there is an else, so hasElse is tested before the swap.
            return r && r->hasElse && (std::swap(r->children[0], r->children[1]), true);
        }) << std::vector<HandMadeTry>{};
        QTest::newRow("a block left out") << kIfElse << Spoil([](Region& root) {
            Region* r = firstOf(root, RegionKind::If);
            return r && (r->children[0].children.clear(), true);
        }) << std::vector<HandMadeTry>{};
        QTest::newRow("a block twice") << kIfElse << Spoil([](Region& root) {
            // Appends a copy of the first region. Handing push_back an element of its own vector
            // is allowed, even when the vector has to grow.
            root.children.push_back(root.children.front());
            return true;
        }) << std::vector<HandMadeTry>{};
        QTest::newRow("blocks in another order") << kIfElse << Spoil([](Region& root) {
            return root.children.size() > 1 && (std::swap(root.children.front(), root.children.back()), true);
        }) << std::vector<HandMadeTry>{};
        QTest::newRow("break made continue") << kLoop << Spoil([](Region& root) {
            // The kind alone would find any jump, so the condition asks for a break.
            Region* j = firstOf(root, RegionKind::Jump, [](const Region& r) { return r.jump == JumpKind::Break; });
            return j && (j->jump = JumpKind::Continue, true);
        }) << std::vector<HandMadeTry>{};
        QTest::newRow("loop unwrapped") << kLoop << Spoil([](Region& root) {
            Region* loop = firstOf(root, RegionKind::Loop);
            if (!loop)
                return false;
            // The body is copied out first, because assigning to the loop replaces the children
            // that hold it.
            Region body = loop->children.front();
            *loop = std::move(body);
            return true;
        }) << std::vector<HandMadeTry>{};
    }
    void checkerSeesWrongTrees()
    {
        QFETCH(std::vector<uint16_t>, units);
        QFETCH(std::function<bool(Region&)>, spoil);
        QFETCH(std::vector<HandMadeTry>, tries);
        const HandMadeCode code(units, tries);
        const ControlFlowGraph graph = code.graph();
        QVERIFY(graph.ok);
        StructuredRegions regions = StructureRegions(graph);
        // The tree must be right, and free of gotos, before it is spoilt. Only then does a
        // difference found afterwards come from the change.
        QVERIFY(CheckStructure(graph, regions.root).empty());
        QVERIFY(regions.gotosLeft() == 0);
        QVERIFY(spoil(regions.root));
        QVERIFY(!CheckStructure(graph, regions.root).empty());
    }

    // The fixture's class as a structured listing, byte for byte, with rows
    // that agree with its text.
    void golden()
    {
        const LoadedBytes loaded(readAll(kStructureDir + QStringLiteral("/structure.dex")));
        QVERIFY(loaded.ok());
        const Names names(loaded.model());
        // Class 0 of the fixture, with its bodies structured. The call further down leaves out the
        // last argument and gets the plain listing.
        const RenderedClass rendered = RenderClass(loaded.view(), names, 0, MethodBodies::Structured);
        compareGolden(rendered.text, kStructureDir + QStringLiteral("/s.Flow.expected"));
        QCOMPARE(QString::fromStdString(RowsDisagreement(rendered)), QString());
        // The same statements as the plain listing, once each.
        const RenderedClass plain = RenderClass(loaded.view(), names, 0);
        QCOMPARE(statementsOf(rendered.text), statementsOf(plain.text));
    }

    // Each row names a method of the fixture, pieces of text that its structured body must hold,
    // in no set order, and whether a goto may be left: true demands one, false forbids any.
    void shapes_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<bool>("gotoLeft");
        QTest::newRow("loop with break") << "loop" << QStringList{"while (v1 < p1) {", "if (v1 == v2) break;"} << false;
        QTest::newRow("loop with continue") << "skipOdd" << QStringList{"while (v1 < p1) {", "if (v2 != 0) continue;"}
                                            << false;
        QTest::newRow("do while") << "doWhile" << QStringList{"do {", "} while (p1 > 0);"} << false;
        QTest::newRow("nested ifs") << "nested" << QStringList{"if (p1 > 0) {", "if (p2 > 0) {", "} else {"} << false;
        QTest::newRow("switch falling through")
            << "fallThrough" << QStringList{"switch (p1) {", "default:", "case 0x1:", "case 0x5:", "break;"} << false;
        // The keys of this switch are expected as bare hexadecimal, a for 10 and 12c for 300,
        // where the row above expects 0x1.
        QTest::newRow("sparse switch") << "sparse" << QStringList{"case a:", "case 12c:"} << false;
        QTest::newRow("try and catch") << "guarded"
                                       << QStringList{"try {", "catch (java.lang.ArithmeticException) {", "catch-all {"}
                                       << false;
        QTest::newRow("conditions of && and ||")
            << "chains" << QStringList{"if (p1 > 0 && p2 > 0) {", "if (p1 < 0 || p2 < 0) {", "} else {"} << false;
        // The loop cannot be written with structured statements alone, so the gotos to its labels
        // must stay.
        QTest::newRow("irreducible loop") << "irreducible" << QStringList{"goto _8;", "goto _4;"} << true;
        QTest::newRow("loop exit from the middle")
            << "search" << QStringList{"while (true) {", "if (v0 >= v1) break;", "if (v2 == p2) {"} << false;
        QTest::newRow("catch in place") << "recovered"
                                        << QStringList{"catch (java.lang.ArithmeticException) {",
                                                       "v0 = 0xFFFFFFFFFFFFFFFF;", "catch-all {"}
                                        << false;
        QTest::newRow("finally") << "withFinally"
                                 << QStringList{"// not guarded: runs when the body completes",
                                                "try {    // its finally is the one below", "finally {"}
                                 << false;
        // The second piece runs on to the closing brace, so the assignment must be the last row of
        // the catch, with no jump back after it.
        QTest::newRow("handler after the return") << "farHandler"
                                                  << QStringList{"catch (java.lang.ArithmeticException) {",
                                                                 "v0 = 0x0;\r\n        }\r\n"}
                                                  << false;
        QTest::newRow("handler shared by two tries")
            << "sharedHandler" << QStringList{"catch (java.lang.ArithmeticException) {", "goto _10;"} << true;
    }
    void shapes()
    {
        QFETCH(QString, method);
        QFETCH(QStringList, present);
        QFETCH(bool, gotoLeft);
        const LoadedBytes loaded(readAll(kStructureDir + QStringLiteral("/structure.dex")));
        const Names names(loaded.model());
        const RenderedClass rendered = RenderClass(loaded.view(), names, 0, MethodBodies::Structured);
        const QString text = methodText(rendered.text, method);
        QVERIFY(!text.isEmpty());
        for (const QString& piece : present)
            QVERIFY2(text.contains(piece), qPrintable(piece + QStringLiteral(" not in\n") + text));
        // The space after goto picks out written jumps such as "goto _8;". Present and expected
        // must agree, so a goto that disappears where one is demanded fails as well.
        QCOMPARE(text.contains(QStringLiteral("goto ")), gotoLeft);
    }

    // Every method of every real fixture structured and checked: no
    // difference, and most methods without a goto.
    void realFixtures_data()
    {
        QTest::addColumn<QString>("path");
        const QStringList names = QDir(QStringLiteral(CORVANE_REAL_FIXTURES))
                                      .entryList({QStringLiteral("*.dex"), QStringLiteral("*.apk")}, QDir::Files,
                                                 QDir::Name);
        for (const QString& name : names)
            QTest::newRow(qPrintable(name)) << realFixture(name);
    }
    void realFixtures()
    {
        QFETCH(QString, path);
        auto opened = AppSession::Open(path.toStdString());
        QVERIFY(opened.ok());
        AppSession& app = **opened;
        // Fills the structure report of each DEX, which the loop below adds up, so this call has
        // to come first.
        app.WriteListings(ListingPlace::NamesOnly(), RowIndex::Skip, {}, FileNames::FilesOwn, nullptr,
                          MethodBodies::Structured);
        StructureReport report;
        for (size_t k = 0; k < app.dexCount(); ++k)
            report += app.dex(k).listings.structure;
        // Without this, an app in which no method was structured would pass with 0 differences.
        QVERIFY(report.methods > 0);
        QCOMPARE(report.differences, uint64_t(0));
        // More than three quarters without a goto, in whole numbers: of 100 methods 76 pass (304 >
        // 300) and 75 do not (300 > 300).
        QVERIFY(report.withoutGoto * 4 > report.methods * 3);
    }

    // Structured rows still say what they show, and the statements are the
    // plain listing's, once each, class by class of every real DEX fixture.
    void realRowsAndStatements_data()
    {
        QTest::addColumn<QString>("name");
        for (const QString& name : realFixtureNames())
            QTest::newRow(qPrintable(name)) << name;
    }
    void realRowsAndStatements()
    {
        QFETCH(QString, name);
        const LoadedBytes loaded(readAll(realFixture(name)));
        QVERIFY(loaded.ok());
        const Names names(loaded.model());
        for (uint32_t k = 0; k < loaded.model().classes.size(); ++k) {
            const RenderedClass structured = RenderClass(loaded.view(), names, k, MethodBodies::Structured);
            const RenderedClass plain = RenderClass(loaded.view(), names, k);
            QCOMPARE(QString::fromStdString(RowsDisagreement(structured)), QString());
            QCOMPARE(statementsOf(structured.text), statementsOf(plain.text));
            // Only the numbers of uses and catches are compared here, since their rows may lie
            // elsewhere in the structured text.
            QCOMPARE(structured.rows.uses.size(), plain.rows.uses.size());
            QCOMPARE(structured.rows.catches.size(), plain.rows.catches.size());
        }
    }

    // Runs the built program three times: to check the fixture, to write it plain and to write it
    // structured. Each run must end within a minute with exit code 0.
    void commandLine()
    {
        const QString fixture = kStructureDir + QStringLiteral("/structure.dex");
        QProcess check;
        check.start(QStringLiteral(CORVANE_DUMP_BINARY), {QStringLiteral("--check-structure"), fixture});
        QVERIFY(check.waitForFinished(60000));
        QCOMPARE(check.exitCode(), 0);
        const QString said = QString::fromUtf8(check.readAllStandardOutput());
        // The number belongs to structure.dex: adding a method with code to the fixture changes
        // it.
        QVERIFY2(said.contains(QStringLiteral("14 methods with code")), qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral(", 0 differences")), qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("irreducible loop: ")), qPrintable(said));

        QTemporaryDir dir;
        const QString plainDir = dir.filePath(QStringLiteral("plain"));
        const QString structuredDir = dir.filePath(QStringLiteral("structured"));
        QProcess plain;
        plain.start(QStringLiteral(CORVANE_DUMP_BINARY), {fixture, plainDir});
        QVERIFY(plain.waitForFinished(60000));
        QCOMPARE(plain.exitCode(), 0);
        QProcess structured;
        structured.start(QStringLiteral(CORVANE_DUMP_BINARY), {QStringLiteral("--structured"), fixture, structuredDir});
        QVERIFY(structured.waitForFinished(60000));
        QCOMPARE(structured.exitCode(), 0);
        const QStringList files = QDir(plainDir).entryList(QDir::Files, QDir::Name);
        // Both forms must write the same files under the same names; only their contents may
        // differ.
        QCOMPARE(QDir(structuredDir).entryList(QDir::Files, QDir::Name), files);
        // Must hold before front() is called below, which needs a list that is not empty.
        QVERIFY(!files.isEmpty());
        // The same golden file as in golden(), so what the program writes and what RenderClass
        // returns are held to one text.
        compareGolden(readAll(structuredDir + '/' + files.front()).toStdString(),
                      kStructureDir + QStringLiteral("/s.Flow.expected"));
    }
};

// Sets up a QCoreApplication without a GUI, which is enough for the processes that commandLine
// starts.
QTEST_GUILESS_MAIN(StructureTest)
#include "tst_structure.moc"
