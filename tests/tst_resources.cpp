// The resource table and compiled XML files against aapt, on the real apps,
// and hostile tables that must read without crashing and say they are damaged.
//
// aapt's words (tests/fixtures/resources/*.gz, written by
// scripts/resource-fixtures.py) and ours differ in form only here:
//   - a configuration: aapt's "(default)" is our "" (ConfigLabel gives aapt's);
//   - a string: aapt quotes it after "(string8)" and escapes \ " and newlines;
//   - integers, booleans and colours: aapt shows all as "(color) #<8 hex digits>"
//     of the raw data; we write 12, 0x1f, true/false, #aarrggbb, #rrggbb, #argb, #rgb;
//   - dimensions: aapt writes "%f" and the unit (16.000000dp), we the shortest
//     float (16.0dp);
//   - references and attributes: aapt "(reference) 0x7f040016" and
//     "(attribute) 0x01010207", we "@drawable/name" and "?0x01010207" (an id
//     outside the table as a number);
//   - in XML, aapt's "(type 0x10)0xc0" is our 192, its "@0x7f030000" our
//     "@dimen/name", and a string is followed by its raw text in aapt's.
#include "apk/AppResources.h"
#include "apk/ResourceTable.h"

#include "ZipSupport.h"

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <cmath>
#include <functional>
#include <map>

using namespace corvane;
using testsupport::gzLines;

namespace {

// The macro has to expand to a string literal, since it is joined with "/" at compile time inside
// QStringLiteral.
QString realFixture(const char* name)
{
    return QStringLiteral(CORVANE_REAL_FIXTURES "/") + QString::fromUtf8(name);
}

// Cuts at the separator until one field short of parts; the last field takes the rest uncut. So a
// resource string that itself holds '|' survives when it is the last field. With too few
// separators the result is shorter than parts, and an empty text gives one empty field.
std::vector<std::string> split(const std::string& text, char separator, size_t parts)
{
    std::vector<std::string> fields;
    size_t at = 0;
    while (fields.size() + 1 < parts) {
        const size_t end = text.find(separator, at);
        if (end == std::string::npos)
            break;
        fields.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    fields.push_back(text.substr(at));
    return fields;
}

// Base 0 lets the prefix choose the radix, so "0x7f010000" and "16" both read. Text that does not
// start with a number throws, which fails the running test.
uint32_t number(const std::string& text)
{
    return uint32_t(std::stoul(text, nullptr, 0));
}

// The eight digits are zero-padded to match aapt's ids: 16 gives 0x00000010. The ten characters
// and the terminator fit the buffer.
std::string hex8(uint32_t value)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%08x", value);
    return buffer;
}

// aapt's own name of every resource, "type/name" by id.
using AaptNames = std::map<uint32_t, std::string>;

// The data a text of ours stands for, to hold against aapt's raw data.
std::optional<uint32_t> dataOf(uint8_t type, const std::string& text)
{
    // Yields 1 or 0, not the raw data, which may hold true as 0xffffffff; sameValue therefore
    // compares booleans by zero or not zero.
    if (type == ResourceValue::Boolean)
        return text == "true" ? std::optional<uint32_t>(1) : text == "false" ? std::optional<uint32_t>(0) : std::nullopt;
    if (text.empty())
        return std::nullopt;
    // Parsed in 64 bits and then cut to 32, so "-1" becomes 0xffffffff, the way the table stores
    // it, and large hex values do not overflow on the way. Base 0 takes both 12 and 0x1f.
    if (text[0] != '#')
        return uint32_t(std::stoll(text, nullptr, 0));
    std::string digits = text.substr(1);
    // Undoes the shortening of colours: "#f123" becomes ff112233, and "#abc" becomes aabbcc, which
    // then gets its alpha below.
    if (digits.size() <= 4) {  // one digit a channel, stored doubled
        std::string wide;
        for (const char digit : digits)
            wide += std::string(2, digit);
        digits = wide;
    }
    // A colour without alpha is stored opaque, so #00ff00 stands for 0xff00ff00.
    if (digits.size() == 6)
        digits = "ff" + digits;
    return uint32_t(std::stoul(digits, nullptr, 16));
}

// Ours against aapt's text of the same value, told apart by form only.
bool sameValue(const ResourceTable& table, const ResourceValue& value, const std::string& aapt,
               const AaptNames& names, std::string& ours)
{
    // Set before any comparison, so the caller can print our text whichever branch fails.
    ours = table.ValueText(value);
    const size_t space = aapt.find(' ');
    const std::string kind = aapt.substr(0, space);
    const std::string rest = space == std::string::npos ? std::string() : aapt.substr(space + 1);
    // The loop starts after the opening quote and stops before the closing one. A backslash is
    // dropped and the character after it kept, with n turned into a newline: "a\nb" in aapt's form
    // becomes a, newline, b. The k + 2 test keeps a backslash that stands directly before the
    // closing quote from swallowing that quote.
    if (kind == "(string8)" || kind == "(string16)") {
        std::string unescaped;
        for (size_t k = 1; k + 1 < rest.size(); ++k) {
            if (rest[k] == '\\' && k + 2 < rest.size())
                ++k, unescaped += rest[k] == 'n' ? '\n' : rest[k];
            else
                unescaped += rest[k];
        }
        return value.type == ResourceValue::String && ours == unescaped;
    }
    // The expected text is built from aapt's own names rather than from our table, so a wrong name
    // in the table cannot confirm itself. An id that aapt does not list is expected as a number,
    // such as @0x7f0b001c.
    if (kind == "(reference)" || kind == "(attribute)") {
        const uint32_t id = number(rest);
        const auto named = names.find(id);
        const char sigil = kind == "(reference)" ? '@' : '?';
        return ours == sigil + (named == names.end() ? hex8(id) : named->second);
    }
    // aapt writes the raw data as hex here, so our text is turned back into data and the numbers
    // are compared. Text of ours that has no data, such as an empty one, counts as a mismatch.
    if (kind == "(color)") {
        const std::optional<uint32_t> data = dataOf(value.type, ours);
        const uint32_t theirs = number("0x" + rest.substr(1));
        return data && (value.type == ResourceValue::Boolean ? (*data != 0) == (theirs != 0) : *data == theirs);
    }
    // strtod stops at the unit, so the number and the unit are checked apart: "16.0dp" and
    // "16.000000dp" both give 16 and "dp". The tolerance is 1e-5 for values up to 1 and relative
    // above that, because aapt prints six decimals and we print the shortest float.
    if (kind == "(dimension)" || kind == "(fraction)" || kind == "(float)") {
        char* oursUnit = nullptr;
        char* theirsUnit = nullptr;
        const double a = std::strtod(ours.c_str(), &oursUnit);
        const double b = std::strtod(rest.c_str(), &theirsUnit);
        return std::fabs(a - b) <= 1e-5 * std::max(1.0, std::fabs(b)) && std::string(oursUnit) == theirsUnit;
    }
    // A kind not handled above fails the comparison, so a new form in the fixtures shows up
    // instead of passing unnoticed.
    return false;
}

// aapt's xmltree value of an attribute, from our typed value.
std::string aaptXmlValue(const XmlAttribute& attribute)
{
    // References and attributes stay numbers here, as aapt's xmltree prints them; names are
    // checked separately through the decoded text.
    const XmlValue& value = attribute.value;
    char buffer[48];
    switch (value.type) {
    case XmlValue::String:
        return '"' + value.text + '"';
    case XmlValue::Reference:
        return "@" + hex8(value.data);
    case XmlValue::Attribute:
        return "?" + hex8(value.data);
    default:
        // Unlike hex8 this does not pad: type 0x10 with data 192 gives (type 0x10)0xc0.
        std::snprintf(buffer, sizeof buffer, "(type 0x%x)0x%x", value.type, value.data);
        return buffer;
    }
}

// Builds the whole line in aapt's form, A: prefix:name(0xid)=value, so that xmlMatchesAapt can
// compare plain strings.
std::string aaptXmlAttribute(const XmlDocument& document, const XmlAttribute& attribute)
{
    std::string name = attribute.name;
    // The document keeps the namespace address on the attribute, while aapt prints its prefix. The
    // first prefix bound to that address is taken; with no match the name stays bare.
    for (const auto& [prefix, uri] : document.namespaces) {
        if (uri == attribute.namespaceUri) {
            name = prefix + ':' + name;
            break;
        }
    }
    // An id of 0 means the attribute name has no resource, and aapt then prints no parentheses.
    if (attribute.resourceId != 0)
        name += "(" + hex8(attribute.resourceId) + ")";
    return "A: " + name + "=" + aaptXmlValue(attribute);
}

// A small table written field by field: one package with strings, styles
// whose parents make a cycle, and the offsets of what the hostile cases change.
struct TinyTable {
    std::string bytes;
    // All are positions counted from the start of bytes. They hold only as long as nothing is
    // inserted before them, so the hostile cases overwrite bytes in place and keep the length.
    size_t globalPool = 0, package = 0, typeNames = 0, typeFlags = 0, stringType = 0, stringOffsets = 0,
           stringEntries = 0, styleType = 0, bag = 0;
};

// Appends little-endian values to a string it refers to but does not own. u1, u2 and u4 return the
// position where the value starts, so a field whose value is not known yet can be written as 0 and
// patched later with set4.
class Writer {
public:
    explicit Writer(std::string& out) : out(out) {}
    size_t u1(uint8_t v) { out += char(v); return out.size() - 1; }
    size_t u2(uint16_t v) { const size_t at = out.size(); u1(uint8_t(v)); u1(uint8_t(v >> 8)); return at; }
    size_t u4(uint32_t v) { const size_t at = out.size(); u2(uint16_t(v)); u2(uint16_t(v >> 16)); return at; }
    void zeros(size_t n) { out.append(n, '\0'); }
    // Fills in the size field, four bytes into a chunk, with the distance from the chunk's start
    // to the current end. It has to be called after the chunk's last byte, padding and nested
    // chunks included.
    void size(size_t chunk) { set4(chunk + 4, uint32_t(out.size() - chunk)); }
    // Overwrites four bytes that must already be there; it does not grow the string.
    void set4(size_t at, uint32_t v) { for (int k = 0; k < 4; ++k) out[at + size_t(k)] = char(v >> (8 * k)); }
    std::string& out;
};

void put4(std::string& bytes, size_t at, uint32_t v) { Writer(bytes).set4(at, v); }
void put2(std::string& bytes, size_t at, uint16_t v) { bytes[at] = char(v); bytes[at + 1] = char(v >> 8); }

// Writes a string pool: a 28-byte header, one offset per string, then the strings. Returns the
// chunk's start. Strings must be ASCII and shorter than 128 bytes, because both lengths are
// written as the same single byte.
size_t writePool(Writer& w, const std::vector<std::string>& strings)
{
    const size_t at = w.u2(0x0001);
    w.u2(28);
    w.u4(0);
    w.u4(uint32_t(strings.size()));
    w.u4(0);
    w.u4(1u << 8);  // UTF-8
    // Strings start after the header and the offsets: with two strings at 28 + 8 = 36, counted
    // from the chunk's start.
    w.u4(uint32_t(28 + 4 * strings.size()));
    w.u4(0);
    uint32_t offset = 0;
    for (const std::string& s : strings) {
        w.u4(offset);
        // Two length bytes and the closing zero come on top of the text, so "hello" takes 8 bytes
        // and the next string's offset is 8.
        offset += uint32_t(s.size() + 3);
    }
    for (const std::string& s : strings) {
        // A UTF-8 pool stores the length twice, in UTF-16 units and then in bytes; for ASCII the
        // two are equal.
        w.u1(uint8_t(s.size()));
        w.u1(uint8_t(s.size()));
        w.out += s;
        w.u1(0);
    }
    // Chunks are aligned to four bytes. The padding is written before the size is set, so it
    // counts as part of the pool.
    while ((w.out.size() - at) % 4)
        w.u1(0);
    w.size(at);
    return at;
}

// A type chunk's header and configuration, configSize bytes of it.
size_t writeTypeHeader(Writer& w, uint8_t id, uint32_t configSize, uint8_t uiMode)
{
    // The chunk's size stays 0 until the caller patches it, and the entry count is fixed at 2. The
    // caller must write exactly two 4-byte offsets next, because the entries' start is worked out
    // from that.
    const size_t at = w.u2(0x0201);
    w.u2(uint16_t(20 + configSize));
    w.u4(0);
    w.u1(id);
    w.u1(0);
    w.u2(0);
    w.u4(2);
    w.u4(20 + configSize + 8);  // after two offsets
    // The configuration begins with its own size, which is why four bytes fewer are filled with
    // zeros.
    const size_t config = w.u4(configSize);
    w.zeros(configSize - 4);
    // With a 28-byte configuration, position 29 would already lie past its end, so the UI mode is
    // left out.
    if (configSize > 29)  // the oldest configurations end before the UI mode
        w.out[config + 29] = char(uiMode);
    return at;
}

// An entry of 16 bytes: an 8-byte header with size, flags and key, then an 8-byte value with size,
// a zero byte, type and data. The key sits at 4 and the data at 12, which the hostile cases rely
// on.
void writeSimple(Writer& w, uint32_t key, uint8_t type, uint32_t data)
{
    w.u2(8), w.u2(0), w.u4(key);
    w.u2(8), w.u1(0), w.u1(type), w.u4(data);
}

// A bag entry: a 16-byte header with flag 1, key, parent and item count, then 12 bytes per item,
// its name id followed by an 8-byte value. The count sits 12 bytes in.
size_t writeBag(Writer& w, uint32_t key, uint32_t parent, const std::vector<std::pair<uint32_t, uint32_t>>& items)
{
    const size_t at = w.u2(16);
    w.u2(1), w.u4(key), w.u4(parent), w.u4(uint32_t(items.size()));
    for (const auto& [name, reference] : items)
        w.u4(name), w.u2(8), w.u1(0), w.u1(ResourceValue::Reference), w.u4(reference);
    return at;
}

// Chunks are written in file order, and sizes and offsets not yet known are patched once their
// targets exist. The result has four resources: 0x7f020000 string/greeting, 0x7f020001
// string/path, 0x7f030000 style/Base and 0x7f030001 style/Derived.
TinyTable tinyTable(uint32_t configSize = 64)
{
    TinyTable t;
    Writer w(t.bytes);
    // The table header: 12 bytes, a size patched at the very end, and one package.
    w.u2(0x0002), w.u2(12), w.u4(0), w.u4(1);
    t.globalPool = writePool(w, {"hello", "res/layout/main.xml"});
    t.package = w.u2(0x0200);
    w.u2(288), w.u4(0), w.u4(0x7f);
    for (const char c : std::string("com.example"))
        w.u2(uint16_t(c));
    // The package name field is 256 bytes of UTF-16; the 11 characters of com.example take 22 of
    // them.
    w.zeros(256 - 2 * 11);
    // This field lies 268 bytes into the package: 12 bytes of header start and id, then the
    // 256-byte name. The hostile case for misplaced type names writes there.
    const size_t typeNamesField = w.u4(0);
    w.u4(0);
    const size_t keysField = w.u4(0);
    w.u4(0), w.u4(0);
    t.typeNames = writePool(w, {"attr", "string", "style"});
    // Both pool offsets count from the package's start, not from the table's.
    w.set4(typeNamesField, uint32_t(t.typeNames - t.package));
    w.set4(keysField, uint32_t(writePool(w, {"greeting", "path", "Base", "Derived"}) - t.package));
    // Type ids count from 1 in the type names, so 2 is string and 3 is style. attr has a name but
    // no chunk, which leaves a gap in the types.
    for (const uint8_t type : {2, 3}) {
        // The flags chunk comes before the type's entries and states how many entries the type
        // has, here two with no flags set.
        const size_t typeFlags = w.u2(0x0202);
        w.u2(16), w.u4(0), w.u1(type), w.u1(0), w.u2(0), w.u4(2), w.u4(0), w.u4(0);
        w.size(typeFlags);
        // Only the styles get the night bit 0x20; the strings stay in the default configuration.
        const size_t chunk = writeTypeHeader(w, type, configSize, type == 3 ? 0x20 : 0);
        // The first entry starts at 0. The second offset follows in the branches below, since it
        // depends on the size of the first entry.
        const size_t offsets = w.u4(0);
        if (type == 2) {
            t.typeFlags = typeFlags, t.stringType = chunk, t.stringOffsets = offsets, t.stringEntries = offsets + 8;
            w.u4(16);
            writeSimple(w, 0, ResourceValue::String, 0);
            writeSimple(w, 1, ResourceValue::String, 1);
        } else {
            t.styleType = chunk;
            // The first bag has one item: 16 bytes of header and 12 of item put the second at 28.
            w.u4(28);
            // Each style extends the other.
            t.bag = writeBag(w, 2, 0x7f030001, {{0x01010098, 0x7f020000}});
            writeBag(w, 3, 0x7f030000, {});
        }
        w.size(chunk);
    }
    // Package and table both run to the end of the bytes, so these two sizes can be filled in only
    // after the last type.
    w.size(t.package);
    w.size(0);
    return t;
}

// Callers pass temporaries that are gone before they query the table, so the tests count on Read
// keeping no pointer into these bytes.
ResourceTable readTable(const std::string& bytes)
{
    return ResourceTable::Read({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
}

// The 64 bytes of a configuration with some set, as (offset, byte) pairs.
std::string configBytes(uint32_t size, const std::vector<std::pair<size_t, uint8_t>>& set)
{
    // At least 64 bytes exist even when the configuration claims fewer, so a row can put data past
    // the claimed size and check that it is ignored. Positions in set must lie inside the buffer.
    std::string bytes(std::max<size_t>(size, 64), '\0');
    put4(bytes, 0, size);
    for (const auto& [at, value] : set)
        bytes[at] = char(value);
    return bytes;
}

} // namespace

// Lets std::string be used as a column type in addColumn and QFETCH.
Q_DECLARE_METATYPE(std::string)

class tst_Resources : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs the private slots as tests, and a slot with the suffix _data supplies the rows
    // of the test with the same name.
    void tableMatchesAapt_data();
    void tableMatchesAapt();
    void xmlMatchesAapt_data();
    void xmlMatchesAapt();
    void configNames_data();
    void configNames();
    void valueTexts_data();
    void valueTexts();
    void tinyTableReads();
    void hostileTables_data();
    void hostileTables();
    void everyTruncationIsDamage();
    void everyByteChangedReads();
    void commandLine();
};

void tst_Resources::tableMatchesAapt_data()
{
    QTest::addColumn<QString>("app");
    QTest::newRow("settings") << "settings";
    QTest::newRow("uiatest") << "uiatest";
}

void tst_Resources::tableMatchesAapt()
{
    // The app's name picks both the apk and aapt's listing, so the two have to be kept in step.
    QFETCH(QString, app);
    const Expected<AppFile> file = OpenApp(realFixture((app + ".apk").toUtf8().constData()).toStdString());
    QVERIFY(file);
    const Expected<ResourceTable> table = ReadResourceTable(*file);
    QVERIFY2(table, table.error().c_str());
    QVERIFY(table->damage().empty());
    // uiatest's table holds no package, and aapt lists nothing.
    const std::vector<std::string> lines = gzLines(QStringLiteral(CORVANE_FIXTURES "/resources/") + app + ".table.gz");

    // Names are gathered in a pass of their own, because a value may refer to a resource that is
    // listed further down.
    AaptNames names;
    for (const std::string& line : lines) {
        if (line[0] == 'S') {
            const std::vector<std::string> f = split(line.substr(2), ' ', 2);
            names[number(f[0])] = f[1];
        }
    }
    size_t values = 0;
    const ConfiguredValue* bag = nullptr;
    size_t item = 0;
    for (const std::string& line : lines) {
        if (line[0] == 'S')
            continue;
        const std::vector<std::string> f = split(line.substr(2), '|', line[0] == 'V' ? 5 : 4);
        const uint32_t id = number(f[0]);
        const ResourceEntry* entry = table->Find(id);
        QVERIFY2(entry, line.c_str());
        QCOMPARE(entry->type + '/' + entry->name, names[id]);
        if (line[0] == 'I') {
            // Fails for an item with no bag before it and for more items than ours holds, before
            // the index is used.
            QVERIFY2(bag && item < bag->bag.size(), line.c_str());
            const BagItem& it = bag->bag[item++];
            std::string ours;
            QCOMPARE(hex8(it.key), f[2]);
            QVERIFY2(sameValue(*table, it.value, f[3], names, ours), (line + " / ours: " + ours).c_str());
            continue;
        }
        // Labels are compared rather than names, because aapt writes the default configuration as
        // "(default)" where ours is empty.
        const auto value = std::find_if(entry->values.begin(), entry->values.end(),
                                        [&](const ConfiguredValue& v) { return ConfigLabel(v.config) == f[1]; });
        QVERIFY2(value != entry->values.end(), line.c_str());
        ++values;
        QCOMPARE(value->isBag, line[0] == 'B');
        if (value->isBag) {
            QCOMPARE(hex8(value->parent), f[2]);
            QCOMPARE(value->bag.size(), size_t(number(f[3])));
            bag = &*value, item = 0;
            continue;
        }
        // Raw type and data are checked before the text, so a failure tells a misread value from a
        // badly written one.
        QCOMPARE(uint32_t(value->value.type), number(f[2]));
        QCOMPARE(value->value.data, number(f[3]));
        std::string ours;
        QVERIFY2(sameValue(*table, value->value, f[4], names, ours), (line + " / ours: " + ours).c_str());
    }
    // The loop above shows that aapt's values are found in ours. The counts here, and the name
    // lookup, catch the other direction: entries or values that we report and aapt does not.
    size_t ourValues = 0;
    for (const ResourceEntry& entry : table->entries()) {
        ourValues += entry.values.size();
        QVERIFY(names.count(entry.id));
    }
    QCOMPARE(table->entries().size(), names.size());
    QCOMPARE(ourValues, values);
    for (const auto& [id, name] : names)
        QCOMPARE(table->ReferenceText(id), "@" + name);
    qInfo("%s: %zu entries, %zu values, %zu types", qPrintable(app), names.size(), values, table->types().size());
}

void tst_Resources::xmlMatchesAapt_data()
{
    // The same two apps serve both tests.
    tableMatchesAapt_data();
}

// Elements in order with their depth and line, attributes in order with
// their name, id and value, as aapt's xmltree lists them.
void tst_Resources::xmlMatchesAapt()
{
    QFETCH(QString, app);
    const Expected<AppFile> file = OpenApp(realFixture((app + ".apk").toUtf8().constData()).toStdString());
    QVERIFY(file);
    const Expected<ResourceTable> read = ReadResourceTable(*file);
    // If the table cannot be read, an empty one stands in and the XML is still checked; no
    // reference is then found in it.
    const ResourceTable table = read ? *read : ResourceTable();
    const std::vector<std::string> lines = gzLines(QStringLiteral(CORVANE_FIXTURES "/resources/") + app + ".xml.gz");
    std::map<std::string, std::vector<std::string>> aapt;
    std::string current;
    for (const std::string& line : lines) {
        // Indexing the map creates the file's list at once, so a file with no lines after its
        // heading still counts in the size comparison below.
        if (line.rfind("F ", 0) == 0)
            aapt[current = line.substr(2)];
        else if (!current.empty())
            aapt[current].push_back(line);
    }
    const std::vector<std::string> files = CompiledXmlFiles(*file);
    QCOMPARE(files.size(), aapt.size());
    for (const std::string& path : files) {
        const Expected<XmlDocument> document = ReadXmlDocument(*file, path);
        QVERIFY2(document, path.c_str());
        QVERIFY(document->damage.empty());
        std::vector<std::string> ours;
        // aapt indents by namespaces too: an element's depth is the number of elements around it.
        std::vector<size_t> open;
        std::vector<std::string> theirs;
        // A path that aapt lacks gets an empty list here, and the comparison of line counts then
        // fails for it.
        for (const std::string& line : aapt[path]) {
            const size_t indent = line.find_first_not_of(' ');
            std::string text = line.substr(indent);
            if (text.rfind("E: ", 0) == 0) {
                // Elements indented as far or further have ended, and what stays open encloses
                // this one. With indents 2, 4, 4 the depths are 0, 1, 1: the second 4 first
                // removes its sibling.
                while (!open.empty() && open.back() >= indent)
                    open.pop_back();
                theirs.push_back(std::to_string(open.size()) + " " + text);
                open.push_back(indent);
            } else if (text.rfind("A: ", 0) == 0) {
                // Strings carry their raw text a second time in aapt's output; it is cut off
                // because our line has none.
                const size_t raw = text.find(" (Raw: ");
                theirs.push_back(raw == std::string::npos ? text : text.substr(0, raw));
            }
        }
        for (const XmlElement& element : document->elements) {
            ours.push_back(std::to_string(element.depth) + " E: " + element.name + " (line=" + std::to_string(element.line) + ")");
            for (const XmlAttribute& attribute : element.attributes)
                ours.push_back(aaptXmlAttribute(*document, attribute));
        }
        // The common part is compared first, so a failure shows the first differing line rather
        // than just two counts. QString makes QCOMPARE print the texts.
        for (size_t k = 0; k < std::min(ours.size(), theirs.size()); ++k)
            QCOMPARE(QString::fromStdString(ours[k]), QString::fromStdString(theirs[k]));
        QCOMPARE(ours.size(), theirs.size());
        // The text: one line per attribute, each naming the resources it refers to.
        const Expected<DecodedXml> decoded = ReadXmlFile(*file, table, path);
        QVERIFY(decoded);
        size_t attributes = 0;
        for (const XmlElement& element : document->elements)
            attributes += element.attributes.size();
        // A lower bound, since the decoded text may have further lines.
        QVERIFY(decoded->lines.size() >= 1 + document->elements.size() + attributes);
        for (const XmlLine& line : decoded->lines) {
            for (const uint32_t id : line.references) {
                const ResourceEntry* entry = table.Find(id);
                // The sigil is cut off so that @type/name and ?type/name both match. The second
                // form covers an id that belongs to the attribute's name, which appears before
                // "=". Ids outside the table are passed over.
                QVERIFY2(!entry || line.text.find(table.ReferenceText(id).substr(1)) != std::string::npos
                             || line.text.find(entry->name + "=") != std::string::npos,
                         line.text.c_str());
            }
        }
    }
    qInfo("%s: %zu XML files", qPrintable(app), files.size());
}

void tst_Resources::configNames_data()
{
    QTest::addColumn<std::string>("bytes");
    QTest::addColumn<std::string>("name");
    const uint8_t sdk21 = 21;
    QTest::newRow("default") << configBytes(64, {}) << std::string();
    // Language and region are two letters each, at 8 and 10; the region gets an r in front in the
    // name.
    QTest::newRow("language and region") << configBytes(64, {{8, 'e'}, {9, 'n'}, {10, 'G'}, {11, 'B'}}) << std::string("en-rGB");
    // A script at 36 cannot be said in the short form, so the name changes to the b+ form with
    // plus signs.
    QTest::newRow("script") << configBytes(64, {{8, 's'}, {9, 'r'}, {36, 'L'}, {37, 'a'}, {38, 't'}, {39, 'n'}})
                            << std::string("b+sr+Latn");
    // Byte 52 marks the script as derived from the language and not given by the app, so it is
    // left out of the name.
    QTest::newRow("computed script") << configBytes(64, {{8, 's'}, {9, 'r'}, {36, 'L'}, {37, 'a'}, {38, 't'}, {39, 'n'}, {52, 1}})
                                     << std::string("sr");
    // The high bit marks three letters packed five bits each, lowest first across the second and
    // then the first byte. 0xad 0x05 holds 5, 8 and 11, counted from a: f, i, l.
    QTest::newRow("three letters") << configBytes(64, {{8, 0xad}, {9, 0x05}}) << std::string("fil");
    QTest::newRow("night v21") << configBytes(64, {{29, 0x20}, {24, sdk21}}) << std::string("night-v21");
    // Density is a little-endian 16-bit number: 0x0140 is 320, which has the name xhdpi. The next
    // row's 0x012c is 300, which has none and is written as a number.
    QTest::newRow("land xhdpi") << configBytes(64, {{12, 2}, {14, 0x40}, {15, 0x01}}) << std::string("land-xhdpi");
    QTest::newRow("odd density") << configBytes(64, {{14, 0x2c}, {15, 0x01}}) << std::string("300dpi");
    // 0x0258 is 600 for the smallest width, and 0x80 in byte 28 is right-to-left. The name puts
    // ldrtl before sw600dp whatever the order of the bytes set.
    QTest::newRow("sw600dp rtl") << configBytes(64, {{30, 0x58}, {31, 0x02}, {28, 0x80}}) << std::string("ldrtl-sw600dp");
    // The size of 8 ends before the language at 8, so en must not appear; 0x0136 gives mcc310.
    QTest::newRow("only what its size holds") << configBytes(8, {{4, 0x36}, {5, 0x01}, {8, 'e'}, {9, 'n'}})
                                              << std::string("mcc310");
    // Bytes past the known fields, such as the one at 70, must neither change the name nor count
    // as damage.
    QTest::newRow("longer than known") << configBytes(80, {{8, 'd'}, {9, 'e'}, {70, 0xff}}) << std::string("de");
}

void tst_Resources::configNames()
{
    QFETCH(std::string, bytes);
    QFETCH(std::string, name);
    bool damaged = false;
    const ResourceConfig config =
        ResourceConfig::Read({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, 0, damaged);
    QVERIFY(!damaged);
    QCOMPARE(config.Name(), name);
}

void tst_Resources::valueTexts_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<uint>("data");
    QTest::addColumn<std::string>("text");
    // The top 24 bits are the signed number, bits 4 and 5 its scale and the low 4 bits the unit.
    // 0x1001 is 16 with scale 0 and unit 1, dp.
    QTest::newRow("dp") << int(ResourceValue::Dimension) << 0x1001u << std::string("16.0dp");
    // The data is 0x0e12: 14 with scale 1, which divides by 128, and unit 2. 14 / 128 =
    // 0.109375sp.
    QTest::newRow("sp with fraction") << int(ResourceValue::Dimension) << 0x00000e02u + (1u << 4) << std::string("0.109375sp");
    // Tests the sign: the top 24 bits are 0xffff00, which is -256.
    QTest::newRow("negative px") << int(ResourceValue::Dimension) << 0xffff0000u << std::string("-256.0px");
    // 0x40 is 64, and scale 1 makes it 64 / 128 = 0.5, written as 50 percent.
    QTest::newRow("fraction") << int(ResourceValue::Fraction) << 0x4010u << std::string("50.0%");
    QTest::newRow("float") << int(ResourceValue::Float) << 0x3fc00000u << std::string("1.5");
    QTest::newRow("argb8") << int(ResourceValue::ColorArgb8) << 0x80ff0000u << std::string("#80ff0000");
    QTest::newRow("rgb8") << int(ResourceValue::ColorRgb8) << 0xff00ff00u << std::string("#00ff00");
    // The data keeps full 8-bit channels even for the short types; the type decides that ff112233
    // is written with one digit a channel.
    QTest::newRow("argb4") << int(ResourceValue::ColorArgb4) << 0xff112233u << std::string("#f123");
    QTest::newRow("rgb4") << int(ResourceValue::ColorRgb4) << 0xffaabbccu << std::string("#abc");
    QTest::newRow("int") << int(ResourceValue::IntDecimal) << 0xffffffffu << std::string("-1");
    QTest::newRow("hex") << int(ResourceValue::IntHex) << 0x1fu << std::string("0x1f");
    QTest::newRow("boolean") << int(ResourceValue::Boolean) << 0xffffffffu << std::string("true");
    QTest::newRow("null reference") << int(ResourceValue::Reference) << 0u << std::string("@null");
    // The null type with data 1 means a value that was deliberately set to empty, unlike the null
    // reference in the row above.
    QTest::newRow("empty") << int(ResourceValue::Null) << 1u << std::string("@empty");
    // This id and the one in the last row exist in tinyTable, so they are written by name;
    // 0x7f0b001c does not and stays a number.
    QTest::newRow("named reference") << int(ResourceValue::Reference) << 0x7f020001u << std::string("@string/path");
    QTest::newRow("unknown reference") << int(ResourceValue::Reference) << 0x7f0b001cu << std::string("@0x7f0b001c");
    QTest::newRow("attribute") << int(ResourceValue::Attribute) << 0x7f030000u << std::string("?style/Base");
}

void tst_Resources::valueTexts()
{
    QFETCH(int, type);
    QFETCH(uint, data);
    QFETCH(std::string, text);
    ResourceValue value;
    value.type = uint8_t(type);
    value.data = data;
    // The tiny table is there to supply names; the value itself is not one of its entries.
    QCOMPARE(readTable(tinyTable().bytes).ValueText(value), text);
}

void tst_Resources::tinyTableReads()
{
    // The full configuration, one that ends before the UI mode, and one longer than the known
    // fields.
    for (const uint32_t configSize : {64u, 28u, 100u}) {
        const ResourceTable table = readTable(tinyTable(configSize).bytes);
        QVERIFY(table.damage().empty());
        QCOMPARE(table.entries().size(), size_t(4));
        QCOMPARE(table.packages().size(), size_t(1));
        QCOMPARE(table.packages()[0].name, std::string("com.example"));
        QCOMPARE(table.NameOf(0x7f020000).value_or(""), std::string("string/greeting"));
        const ResourceEntry* path = table.Find(0x7f020001);
        const ResourceEntry* base = table.Find(0x7f030000);
        QVERIFY(path && base);
        QCOMPARE(path->values[0].value.text, std::string("res/layout/main.xml"));
        // At 28 bytes there is no UI mode to read, so the same style falls back to the default
        // configuration.
        QCOMPARE(QString::fromStdString(base->values[0].config), QString(configSize > 29 ? "night" : ""));
        QCOMPARE(base->values[0].bag.size(), size_t(1));
        QCOMPARE(table.ValueText(base->values[0].bag[0].value), std::string("@string/greeting"));
        // Two types although the pool names three, because attr has no chunk; style is therefore
        // at index 1 and not 2.
        QCOMPARE(table.types().size(), size_t(2));
        QCOMPARE(table.types()[1].name, std::string("style"));
    }
    // The styles extend each other: the chain ends where it comes back.
    const ResourceTable table = readTable(tinyTable().bytes);
    // The chain leaves out the resource it starts from: Base goes to Derived, whose parent is Base
    // again, and there it stops.
    QCOMPARE(table.ParentChain(0x7f030000), std::vector<uint32_t>{0x7f030001});
    QCOMPARE(table.ParentChain(0x7f030001), std::vector<uint32_t>{0x7f030000});
    QVERIFY(!table.NameOf(0x7f040000));
}

using Change = std::function<void(std::string&, const TinyTable&)>;
Q_DECLARE_METATYPE(Change)

void tst_Resources::hostileTables_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<bool>("damaged");
    QTest::addColumn<int>("entries");  // still read; -1 when it does not matter
    const auto row = [](const char* name, Change change, bool damaged = true, int entries = -1) {
        QTest::newRow(name) << change << damaged << entries;
    };
    // Each row overwrites one or a few fields through the recorded offsets. The last number shows
    // how much must survive: four when the damage costs no entry, three when it costs one, two
    // when the strings are lost, and none when the package is.
    row("table size past the file", [](std::string& b, const TinyTable&) { put4(b, 4, 0x7fffffff); }, true, 4);
    row("package size past the table", [](std::string& b, const TinyTable& t) { put4(b, t.package + 4, 0x7fffffff); }, true, 0);
    row("package header cut short", [](std::string& b, const TinyTable& t) { put2(b, t.package + 2, 100); }, true, 0);
    row("string count past its pool", [](std::string& b, const TinyTable& t) { put4(b, t.globalPool + 8, 0x10000000); });
    row("style count past its pool", [](std::string& b, const TinyTable& t) { put4(b, t.globalPool + 12, 0x10000000); }, true, 4);
    row("string offset past its pool", [](std::string& b, const TinyTable& t) { put4(b, t.globalPool + 28, 0xffff); }, true, 4);
    row("string index past the pool", [](std::string& b, const TinyTable& t) { put4(b, t.stringEntries + 12, 99); }, true, 4);
    row("type names not where said", [](std::string& b, const TinyTable& t) { put4(b, t.package + 268, 3); }, true, 0);
    row("type id 0", [](std::string& b, const TinyTable& t) { b[t.stringType + 8] = 0; }, true, 2);
    row("type id past the names", [](std::string& b, const TinyTable& t) { b[t.stringType + 8] = 9; }, true, 2);
    // The flags are unusable but the type chunk itself is whole, so its strings are still read.
    row("type flags chunk with type id 0", [](std::string& b, const TinyTable& t) { b[t.typeFlags + 8] = 0; }, true, 4);
    row("entry count past the type's flags", [](std::string& b, const TinyTable& t) { put4(b, t.stringType + 12, 5); }, true, 4);
    // Both counts are raised together, so the type's count does not simply exceed that of its
    // flags.
    row("entry count past the chunk", [](std::string& b, const TinyTable& t) { put4(b, t.stringType + 12, 0x40000000); put4(b, t.typeFlags + 12, 0x40000000); });
    row("entries start past the chunk", [](std::string& b, const TinyTable& t) { put4(b, t.stringType + 16, 0xfffff); }, true, 2);
    // Changes the second offset, so path is lost while greeting stays.
    row("entry offset past the chunk", [](std::string& b, const TinyTable& t) { put4(b, t.stringOffsets + 4, 0x1000); }, true, 3);
    row("entry too small", [](std::string& b, const TinyTable& t) { put2(b, t.stringEntries, 4); }, true, 3);
    row("key past the entry names", [](std::string& b, const TinyTable& t) { put4(b, t.stringEntries + 4, 50); }, true, 3);
    row("configuration past its header", [](std::string& b, const TinyTable& t) { put4(b, t.stringType + 20, 0x1000); }, true, 4);
    row("configuration of no size", [](std::string& b, const TinyTable& t) { put4(b, t.stringType + 20, 0); }, true, 4);
    row("bag count past the chunk", [](std::string& b, const TinyTable& t) { put4(b, t.bag + 12, 1000); }, true, 4);
    row("bag size too small", [](std::string& b, const TinyTable& t) { put2(b, t.bag, 8); }, true, 3);
    // Without a believable size the next chunk cannot be found, and both types come after this
    // one, so nothing is left.
    row("chunk smaller than its header", [](std::string& b, const TinyTable& t) { put4(b, t.typeFlags + 4, 4); }, true, 0);
    // Flag 1 turns the offsets into pairs of 16-bit entry index and offset in units of four bytes.
    // The second entry at byte 16 is therefore the pair 1, 4, and the table is as sound as before.
    row("sparse entries", [](std::string& b, const TinyTable& t) {
        b[t.stringType + 9] = 1;
        put2(b, t.stringOffsets, 0), put2(b, t.stringOffsets + 2, 0);
        put2(b, t.stringOffsets + 4, 1), put2(b, t.stringOffsets + 6, 4);
    }, false, 4);
    // Sparse pairs must rise by index, since readers may search them by halves. The same two pairs
    // swapped are damage and cost one entry.
    row("sparse entries out of order", [](std::string& b, const TinyTable& t) {
        b[t.stringType + 9] = 1;
        put2(b, t.stringOffsets, 1), put2(b, t.stringOffsets + 2, 4);
        put2(b, t.stringOffsets + 4, 0), put2(b, t.stringOffsets + 6, 0);
    }, true, 3);
    // Index 7 lies past the two entries that the type's flags announce.
    row("sparse entry past its type", [](std::string& b, const TinyTable& t) {
        b[t.stringType + 9] = 1;
        put2(b, t.stringOffsets, 0), put2(b, t.stringOffsets + 2, 0);
        put2(b, t.stringOffsets + 4, 7), put2(b, t.stringOffsets + 6, 4);
    }, true, 3);
    // Flag 2 makes the offsets 16-bit in units of four bytes, so 4 again stands for byte 16;
    // 0xffff marks an entry that is absent.
    row("16-bit offsets", [](std::string& b, const TinyTable& t) {
        b[t.stringType + 9] = 2;
        put2(b, t.stringOffsets, 0), put2(b, t.stringOffsets + 2, 4), put2(b, t.stringOffsets + 4, 0xffff);
    }, false, 4);
    // Plain offsets may come in any order: the two entries merely trade places, and that is no
    // damage.
    row("offsets out of order", [](std::string& b, const TinyTable& t) {
        put4(b, t.stringOffsets, 16), put4(b, t.stringOffsets + 4, 0);
    }, false, 4);
    // 0xf0 sets neither the sparse nor the 16-bit flag, so the offsets read as usual. The unknown
    // chunk is stepped over by its size, and the strings are read without their flags.
    row("unknown flags and chunks", [](std::string& b, const TinyTable& t) {
        b[t.stringType + 9] = char(0xf0);
        put2(b, t.typeFlags, 0x0777);
    }, false, 4);
}

// Damaged tables read without crashing, say they are damaged, and keep what is sound.
void tst_Resources::hostileTables()
{
    QFETCH(Change, change);
    QFETCH(bool, damaged);
    QFETCH(int, entries);
    const TinyTable tiny = tinyTable();
    // The change works on a copy, while the offsets come from the untouched table.
    std::string bytes = tiny.bytes;
    change(bytes, tiny);
    const ResourceTable table = readTable(bytes);
    QCOMPARE(!table.damage().empty(), damaged);
    if (entries >= 0)
        QCOMPARE(int(table.entries().size()), entries);
    // What was read is also used, because a bad index or parent kept by the reader would do its
    // harm only here. The results do not matter, just that the calls return.
    for (const ResourceEntry& entry : table.entries()) {
        for (const ConfiguredValue& value : entry.values)
            table.ValueText(value.value);
        table.ParentChain(entry.id);
    }
}

void tst_Resources::everyTruncationIsDamage()
{
    const std::string bytes = tinyTable().bytes;
    // Starts at no bytes at all and stops one short of the whole table, which is sound.
    for (size_t size = 0; size < bytes.size(); ++size) {
        const ResourceTable table = readTable(bytes.substr(0, size));
        QVERIFY2(!table.damage().empty(), qPrintable(QString::number(size)));
    }
}

void tst_Resources::everyByteChangedReads()
{
    const std::string bytes = tinyTable().bytes;
    for (size_t at = 0; at < bytes.size(); ++at) {
        // Zero, the largest positive and the all-ones byte push sizes, counts and offsets to their
        // edges. Damage is not checked, as some changes leave a sound table or the very same byte.
        for (const uint8_t value : {0x00, 0x7f, 0xff}) {
            std::string changed = bytes;
            changed[at] = char(value);
            const ResourceTable table = readTable(changed);
            // A changed parent may form a new cycle, and the chain must still end.
            for (const ResourceEntry& entry : table.entries())
                table.ParentChain(entry.id);
        }
    }
}

void tst_Resources::commandLine()
{
    QTemporaryDir dir;
    const QString apk = dir.filePath("settings.apk");
    QVERIFY(QFile::copy(realFixture("settings.apk"), apk));
    const QString notApp = dir.filePath("text.apk");
    QFile text(notApp);
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("no archive at all");
    // Closed first so that the text is on disk when the other process opens the file.
    text.close();
    // Returns the exit code, or -1 when the program does not start, crashes or takes longer than
    // 60 seconds. As the checks below expect 0 or 1, those cases fail them.
    const auto run = [](const QStringList& arguments, QByteArray& out, QByteArray& err) {
        QProcess dump;
        dump.start(CORVANE_DUMP_BINARY, arguments);
        if (!dump.waitForFinished(60000) || dump.exitStatus() != QProcess::NormalExit)
            return -1;
        out = dump.readAllStandardOutput();
        err = dump.readAllStandardError();
        return dump.exitCode();
    };
    QByteArray out, err;
    QCOMPARE(run({"--resources", apk}, out, err), 0);
    const QJsonObject json = QJsonDocument::fromJson(out).object();
    const QJsonArray entries = json["entries"].toArray();
    QCOMPARE(entries.size(), 223);
    const QJsonObject first = entries[0].toObject();
    QCOMPARE(first["id"].toString(), QString("0x7f010000"));
    QCOMPARE(first["type"].toString(), QString("attr"));
    // The command line writes the label "(default)", not the empty name used inside the table.
    QCOMPARE(first["values"].toArray()[0].toObject()["config"].toString(), QString("(default)"));

    QCOMPARE(run({"--xml", apk, "res/layout/main.xml"}, out, err), 0);
    // The dimension is stored as an id in the XML, so finding its name shows that the command
    // reads the table as well.
    QVERIFY2(out.contains("android:paddingLeft=\"@dimen/activity_horizontal_margin\""), out.constData());
    QVERIFY2(out.contains("android:text=\"@string/"), out.constData());

    QCOMPARE(run({"--xml", apk, "res/layout/none.xml"}, out, err), 1);
    QVERIFY(err.contains("no res/layout/none.xml"));
    QCOMPARE(run({"--resources", notApp}, out, err), 1);
    // The error goes to the error stream and nothing to the output, so a caller reading JSON is
    // not handed half a document.
    QVERIFY(!err.isEmpty() && out.isEmpty());

    // A constant that loads a resource id names the resource after its
    // statement, as the app's R class does; the statement reads as before.
    QCOMPARE(run({apk, dir.filePath("out")}, out, err), 0);
    // The output has a folder per dex file and one file per class inside it.
    QFile written(dir.filePath("out/classes2.dex/io.appium.settings.R$styleable.ulk"));
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray listing = written.readAll();
    // The check includes the indentation and the CRLF ending, so a change to either in the listing
    // fails here too.
    QVERIFY(listing.contains("        v0 = 0x7F010013;    // R.attr.queryPatterns\r\n"));
    QVERIFY(listing.contains("        v0 = 0x7F010000;    // R.attr.alpha\r\n"));  // const/high16
}

// No window system is needed, so the test also runs on a machine without a display. The moc file
// is included below because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(tst_Resources)
#include "tst_resources.moc"
