/*
 * Decodes Android's binary XML into a flat list of elements linked by parent index. Reader walks
 * the chunks in file order: the string pool and the resource map come first and fill the tables by
 * which StartElement and ReadAttribute then look up names and values, while a stack of open
 * elements gives parent and depth. Damage inside the file is noted in the document and what was
 * read before it is kept; only a wrong first chunk or a file without elements is an error.
 */
#include "apk/BinaryXml.h"

#include "apk/StringPool.h"
#include "apk/XmlText.h"
#include "base/TextFormat.h"

#include <algorithm>
#include <cstdio>

namespace corvane {

namespace {

// The chunk types acted on, and the end of a namespace, which needs no action. Others are skipped
// by their size.
enum ChunkType : uint16_t {
    kStringPool = 0x0001,
    kXmlFile = 0x0003,
    kStartNamespace = 0x0100,
    kEndNamespace = 0x0101,
    kStartElement = 0x0102,
    kEndElement = 0x0103,
    kResourceMap = 0x0180,
};

// The index that stands for "no string" in the file's string references.
constexpr uint32_t kNoString = 0xFFFFFFFFu;
constexpr int kMaxDepth = 256;

// Android's own attributes by resource id: the file may hide or garble their
// names, but Android itself finds them by id.
struct KnownAttribute {
    uint32_t id;
    const char* name;
};
// ReadManifestFacts asks for attributes by these names, so one missing here would go unfound in a
// file that garbles its name. An attribute with id 0x01010003 is "name" whatever the string pool
// says.
constexpr KnownAttribute kKnownAttributes[] = {
    {0x01010000, "theme"},         {0x01010001, "label"},          {0x01010002, "icon"},
    {0x01010003, "name"},          {0x01010006, "permission"},     {0x01010009, "protectionLevel"},
    {0x0101000e, "enabled"},       {0x0101000f, "debuggable"},     {0x01010010, "exported"},
    {0x01010011, "process"},       {0x01010018, "authorities"},    {0x0101001c, "priority"},
    {0x01010024, "value"},         {0x01010025, "resource"},       {0x01010026, "mimeType"},
    {0x01010027, "scheme"},        {0x01010028, "host"},           {0x01010029, "port"},
    {0x0101002a, "path"},          {0x0101002b, "pathPrefix"},     {0x0101002c, "pathPattern"},
    {0x0101020c, "minSdkVersion"}, {0x0101021b, "versionCode"},    {0x0101021c, "versionName"},
    {0x01010270, "targetSdkVersion"}, {0x01010271, "maxSdkVersion"}, {0x01010280, "allowBackup"},
    {0x0101028e, "required"},      {0x01010572, "compileSdkVersion"}, {0x01010573, "compileSdkVersionCodename"},
};

// Returns null for an id outside the table, 0 included, which tells ReadAttribute to use the
// file's own string.
const char* knownName(uint32_t id)
{
    for (const KnownAttribute& known : kKnownAttributes) {
        if (known.id == id)
            return known.name;
    }
    return nullptr;
}

std::string hex(uint32_t value)
{
    std::string text = "0x";
    AppendHexDigits(text, value, HexCase::Lower, 8);
    return text;
}

// Serves for one Read only, which moves the finished document out.
class Reader {
public:
    explicit Reader(ByteView file) : file(file) {}

    Expected<XmlDocument> Read()
    {
        ByteReader head(file);
        const uint16_t type = head.u2();
        const uint16_t headerSize = head.u2();
        const uint32_t declared = head.u4();
        // Each chunk opens with 8 bytes: type, header size and total size. A smaller header size
        // would put the first inner chunk inside this one's header.
        if (head.failed() || type != kXmlFile || headerSize < 8)
            return Error{"it is no binary XML: its first chunk is not an XML file chunk"};
        // A size past the end of the file is what the file holds.
        end = std::min<size_t>(declared, file.size);
        if (declared > file.size)
            doc.damage.push_back("the XML chunk claims " + std::to_string(declared) + " bytes; the file holds "
                                 + std::to_string(file.size));
        // Bytes after the declared end are ignored, and so is a tail too short for another chunk
        // header.
        for (size_t at = headerSize; at + 8 <= end;) {
            ByteReader chunk(file, at);
            const uint16_t chunkType = chunk.u2();
            const uint16_t chunkHeader = chunk.u2();
            const uint32_t size = chunk.u4();
            // A size of at least 8 makes the walk move forward, and a header no larger than the
            // chunk keeps size - header from wrapping around in Chunk. Because at + 8 <= end holds
            // here, end - at cannot wrap either.
            if (size < 8 || chunkHeader < 8 || chunkHeader > size || size > end - at) {
                doc.damage.push_back("chunk at " + hex(uint32_t(at)) + " of " + std::to_string(size)
                                     + " bytes does not fit: the rest of the file is not read");
                break;
            }
            Chunk(chunkType, at, size, chunkHeader);
            at += size;
        }
        // Callers rely on this when they take elements.front() as the root.
        if (doc.elements.empty())
            return Error{"the binary XML holds no element"};
        return std::move(doc);
    }

private:
    void Chunk(uint16_t type, size_t at, size_t size, uint16_t header)
    {
        switch (type) {
        case kStringPool:
            // The first pool that yields strings is kept, so a later one cannot change the meaning
            // of indices already in use.
            if (strings.empty())
                strings = StringPool::Read(file, at, size, header, doc.damage);
            return;
        case kResourceMap: {
            ByteReader ids(file, at + header);
            // The id at position k belongs to string k of the pool. Left-over bytes that make no
            // full id are ignored.
            for (size_t k = 0; k < (size - header) / 4; ++k)
                resourceIds.push_back(ids.u4());
            return;
        }
        case kStartNamespace: {
            ByteReader ext(file, at + header);
            const uint32_t prefix = ext.u4();
            const uint32_t uri = ext.u4();
            if (ext.ok())
                doc.namespaces.emplace_back(strings[prefix], strings[uri]);
            return;
        }
        case kStartElement:
            StartElement(at, size, header);
            return;
        case kEndElement:
            // An end tag without an open element is ignored instead of popping an empty stack.
            if (!open.empty())
                open.pop_back();
            return;
        default:  // end of namespace, CDATA and what Android does not know either
            return;
        }
    }

    void StartElement(size_t at, size_t size, uint16_t header)
    {
        // The line number follows the 8 bytes that every chunk starts with; the element's own
        // fields follow the header, whose size the file declares.
        ByteReader node(file, at + 8);
        const uint32_t line = node.u4();
        ByteReader ext(file, at + header);
        ext.u4();  // namespace
        const uint32_t name = ext.u4();
        const uint16_t attributeStart = ext.u2();
        const uint16_t attributeSize = ext.u2();
        const uint16_t attributeCount = ext.u2();
        // The fixed part is 20 bytes long, though only the first 14 are read here, so a chunk that
        // cannot hold it is rejected as a whole.
        if (ext.failed() || size_t(header) + 20 > size) {
            doc.damage.push_back("element at " + hex(uint32_t(at)) + " is cut short");
            return;
        }
        if (int(open.size()) >= kMaxDepth) {
            doc.damage.push_back("element at " + hex(uint32_t(at)) + " is nested too deeply");
            return;
        }
        XmlElement element;
        element.name = strings[name];
        element.line = line;
        element.parent = open.empty() ? -1 : open.back();
        element.depth = int(open.size());
        // Android steps by the declared size, which may be larger than the 20 bytes it reads.
        const size_t step = std::max<size_t>(attributeSize, 20);
        // attributeStart counts from the end of the header. With at 100, a header of 16 and a
        // start of 20, the attributes begin at 136, and with a step of 20 the third lies at 176.
        const size_t first = at + header + attributeStart;
        for (uint32_t k = 0; k < attributeCount; ++k) {
            const size_t offset = first + k * step;
            // Tests the 20 bytes that ReadAttribute reads, not the step, so a last attribute with
            // less padding still counts. On a failure the element stays, with the attributes read
            // so far.
            if (offset + 20 > at + size) {
                doc.damage.push_back("element " + element.name + " at " + hex(uint32_t(at)) + ": attribute "
                                     + std::to_string(k) + " runs past the element");
                break;
            }
            element.attributes.push_back(ReadAttribute(offset));
        }
        // Must come before push_back: the size is then the index the element is about to get.
        // Indices are stored because pointers would not survive the vector's growth.
        open.push_back(int(doc.elements.size()));
        doc.elements.push_back(std::move(element));
    }

    // Reads the fields in their fixed order, 20 bytes in all; the caller has checked that they lie
    // within the element.
    XmlAttribute ReadAttribute(size_t at)
    {
        ByteReader r(file, at);
        XmlAttribute attribute;
        attribute.namespaceUri = NameOf(r.u4());
        const uint32_t name = r.u4();
        const uint32_t raw = r.u4();
        r.u2();  // the value's size
        r.u1();
        attribute.value.type = r.u1();
        attribute.value.data = r.u4();
        // The name index serves twice, for the string and for the resource id at the same
        // position. Names beyond the map have no id and get 0.
        attribute.resourceId = name < resourceIds.size() ? resourceIds[name] : 0;
        const char* known = knownName(attribute.resourceId);
        attribute.name = known ? known : strings[name];
        // For a string value, data is itself an index into the pool. For other types the text is
        // the raw spelling, if the file kept one, and data holds the value.
        if (attribute.value.type == XmlValue::String)
            attribute.value.text = strings[attribute.value.data];
        else if (raw != kNoString)
            attribute.value.text = strings[raw];
        return attribute;
    }

    const std::string& NameOf(uint32_t index) const
    {
        // Static, so that the returned reference outlives the call.
        static const std::string none;
        return index == kNoString ? none : strings[index];
    }

    ByteView file;
    // Where reading stops: the declared size or the file's, whichever is smaller.
    size_t end = 0;
    XmlDocument doc;
    StringPool strings;
    // Indexed like strings: entry k is the resource id of the attribute name at string k.
    std::vector<uint32_t> resourceIds;
    // Indices into doc.elements of the elements not yet closed, outermost first. Its size is the
    // depth of the next element.
    std::vector<int> open;
};

} // namespace

const XmlAttribute* XmlDocument::Attribute(const XmlElement& element, std::string_view name) const
{
    for (const XmlAttribute& attribute : element.attributes) {
        // An attribute of another namespace is passed over even if its name fits, so it cannot
        // stand in for Android's own. The first match wins, and the pointer lives as long as the
        // element's attribute list.
        if (attribute.name == name && (attribute.namespaceUri.empty() || attribute.namespaceUri == kAndroidNamespace))
            return &attribute;
    }
    return nullptr;
}

std::string XmlDocument::Text() const
{
    std::string out;
    // Uses the plain naming, without a resource table.
    for (const XmlLine& line : XmlLines(*this, XmlNaming()))
        out += line.text + '\n';
    return out;
}

Expected<XmlDocument> ReadBinaryXml(ByteView bytes)
{
    return Reader(bytes).Read();
}

} // namespace corvane
