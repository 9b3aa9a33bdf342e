// The resources of an opened app: its resource table and its compiled XML
// files (layouts, menus, drawables, res/xml, the manifest) as text whose
// references are named through the table.
#pragma once

#include "apk/ResourceTable.h"
#include "apk/XmlText.h"
#include "app/AppFile.h"
#include "base/Expected.h"

#include <string>
#include <vector>

namespace corvane {

// The app's resources.arsc; an error when the app has none or it cannot be inflated.
Expected<ResourceTable> ReadResourceTable(const AppFile& app);

// The archive's compiled XML files: AndroidManifest.xml and res/**.xml, in archive order.
std::vector<std::string> CompiledXmlFiles(const AppFile& app);
// Every file of the app's resources: AndroidManifest.xml and whatever lies
// under res/ (images, raw files, fonts too), in archive order.
std::vector<std::string> ResourceFiles(const AppFile& app);

// The whole entry at path; an error when the archive has no such entry or
// it would inflate to more than maxBytes.
Expected<EntryContents> ReadArchiveEntry(const AppFile& app, const std::string& path, uint64_t maxBytes);

// The first bytes of an entry, and how long the archive says the whole is.
struct EntryStart {
    std::string bytes;
    uint64_t size = 0;
};
// Up to count bytes from the start of the entry at path, inflating no more than that.
Expected<EntryStart> ReadEntryStart(const AppFile& app, const std::string& path, size_t count);

// The compiled XML file at path in the archive, as read; an error when
// there is no such entry or it is no binary XML.
Expected<XmlDocument> ReadXmlDocument(const AppFile& app, const std::string& path);

struct DecodedXml {
    std::vector<XmlLine> lines;
    std::vector<std::string> damage;
};

// The same as lines of XML text named through table.
Expected<DecodedXml> ReadXmlFile(const AppFile& app, const ResourceTable& table, const std::string& path);

// Names attributes and values through a table: "@string/app_name" for a
// reference, an app's attribute by its entry's name when the file gives none.
class TableNaming : public XmlNaming {
public:
    explicit TableNaming(const ResourceTable& table) : table(table) {}
    std::string AttributeName(const XmlAttribute& attribute) const override;
    std::string ValueText(const XmlValue& value) const override;

private:
    const ResourceTable& table;
};

} // namespace corvane
