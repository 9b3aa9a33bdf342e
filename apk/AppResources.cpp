/*
 * Finds and reads the resource files of an opened app by their path in the archive. Whole entries
 * go through readEntry, which finds the entry and inflates it under a byte limit;
 * ReadResourceTable and ReadXmlDocument parse what it returns, and ReadXmlFile turns the document
 * into lines named through TableNaming. ReadEntryStart takes a shorter way and inflates only the
 * beginning. Failures come back as Error texts that name the entry concerned, except for a DEX
 * file opened alone, which has no archive to search.
 */
#include "apk/AppResources.h"

#include "zip/ZipEntryReader.h"

#include <string_view>
#include <unordered_set>

namespace corvane {

namespace {

// The largest table and XML file read: bigger ones are refused, not inflated.
constexpr uint64_t kMaxTableBytes = uint64_t(64) << 20;
// 16 MiB, the same limit that the overview sets for the manifest.
constexpr uint64_t kMaxXmlBytes = uint64_t(16) << 20;

// The pointer leads into the archive's own entry list, so it is good only as long as app keeps
// that list unchanged. Of several entries with one name the first is returned.
Expected<const ZipEntry*> findEntry(const AppFile& app, const std::string& name)
{
    if (!app.archive)
        return Error{"a DEX file has no resources"};
    for (const ZipEntry& entry : app.archive->entries) {
        if (entry.name == name)
            return &entry;
    }
    return Error{"the archive holds no " + name};
}

Expected<EntryContents> readEntry(const AppFile& app, const std::string& name, uint64_t maxBytes)
{
    const Expected<const ZipEntry*> entry = findEntry(app, name);
    // Passed on without the name in front, since findEntry has already put it in its message where
    // it matters.
    if (!entry)
        return Error{entry.error()};
    std::vector<std::string> warnings;
    Expected<EntryContents> contents =
        ZipEntryReader(app.fileBytes).Read(**entry, std::make_shared<InflateBudget>(maxBytes), warnings);
    if (!contents)
        return Error{name + ": " + contents.error()};
    return contents;
}

bool endsWith(const std::string& text, const std::string& end)
{
    // The length is compared first, because the subtraction would wrap around for a text shorter
    // than the ending.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

} // namespace

Expected<ResourceTable> ReadResourceTable(const AppFile& app)
{
    Expected<EntryContents> contents = readEntry(app, "resources.arsc", kMaxTableBytes);
    if (!contents)
        return Error{contents.error()};
    return ResourceTable::Read(contents->bytes());
}

std::vector<std::string> CompiledXmlFiles(const AppFile& app)
{
    std::vector<std::string> names;
    if (!app.archive)
        return names;
    std::unordered_set<std::string_view> seen;  // a name twice in the archive is one file: its first entry
    for (const ZipEntry& entry : app.archive->entries) {
        // The set's views point at the names inside the archive's entries. Views of the copies in
        // names would break when that vector grows and moves its strings.
        if ((entry.name == "AndroidManifest.xml" || (entry.name.rfind("res/", 0) == 0 && endsWith(entry.name, ".xml")))
            && seen.insert(entry.name).second)
            names.push_back(entry.name);
    }
    return names;
}

std::vector<std::string> ResourceFiles(const AppFile& app)
{
    std::vector<std::string> names;
    if (!app.archive)
        return names;
    std::unordered_set<std::string_view> seen;
    for (const ZipEntry& entry : app.archive->entries) {
        // Folder entries are left out, as they have no content to show.
        const bool folder = !entry.name.empty() && entry.name.back() == '/';
        if ((entry.name == "AndroidManifest.xml" || (entry.name.rfind("res/", 0) == 0 && !folder))
            && seen.insert(entry.name).second)
            names.push_back(entry.name);
    }
    return names;
}

Expected<EntryContents> ReadArchiveEntry(const AppFile& app, const std::string& path, uint64_t maxBytes)
{
    return readEntry(app, path, maxBytes);
}

Expected<EntryStart> ReadEntryStart(const AppFile& app, const std::string& path, size_t count)
{
    const Expected<const ZipEntry*> entry = findEntry(app, path);
    if (!entry)
        return Error{entry.error()};
    Expected<std::string> start = ZipEntryReader(app.fileBytes).Peek(**entry, count);
    if (!start)
        return Error{path + ": " + start.error()};
    // The size is what the archive declares, not a measured one, because the entry is not inflated
    // to its end.
    return EntryStart{std::move(*start), (*entry)->uncompressedSize};
}

Expected<XmlDocument> ReadXmlDocument(const AppFile& app, const std::string& path)
{
    Expected<EntryContents> contents = readEntry(app, path, kMaxXmlBytes);
    if (!contents)
        return Error{contents.error()};
    Expected<XmlDocument> document = ReadBinaryXml(contents->bytes());
    if (!document)
        return Error{path + ": " + document.error()};
    return document;
}

Expected<DecodedXml> ReadXmlFile(const AppFile& app, const ResourceTable& table, const std::string& path)
{
    Expected<XmlDocument> document = ReadXmlDocument(app, path);
    if (!document)
        return Error{document.error()};
    DecodedXml decoded;
    decoded.lines = XmlLines(*document, TableNaming(table));
    // Moved out only after the lines are made, since XmlLines still needs the document.
    decoded.damage = std::move(document->damage);
    return decoded;
}

// Tries the file's own name first, then the table's entry for the resource id, then the id written
// as a reference.
std::string TableNaming::AttributeName(const XmlAttribute& attribute) const
{
    if (!attribute.name.empty())
        return attribute.name;
    if (const ResourceEntry* entry = table.Find(attribute.resourceId))
        return entry->name;
    // The first character, the "@" of a reference, is cut off, because an attribute name carries
    // none. With no id either, the name stays empty.
    return attribute.resourceId ? table.ReferenceText(attribute.resourceId).substr(1) : std::string();
}

std::string TableNaming::ValueText(const XmlValue& value) const
{
    return table.ValueText(value);
}

} // namespace corvane
