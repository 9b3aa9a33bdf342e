/*
 * Gathers the summary of an opened app from its archive and its DEX files. BuildAppOverview reads
 * the resource table first, because the manifest's references are named through it, then fills in
 * manifest, resource types, signing and file counts; a DEX file opened alone skips all that. The
 * DEX part runs in both cases and can be had on its own through DescribeDexFiles and
 * WeighPackages. A manifest that cannot be read leaves its reason in manifestProblem and does not
 * stop the rest.
 */
#include "apk/AppOverview.h"

#include "apk/AppResources.h"

#include "dex/ClassDataReader.h"
#include "dex/CodeItem.h"
#include "dex/Names.h"
#include "zip/ZipEntryReader.h"

#include <map>

namespace corvane {

namespace {

// A manifest is small: one that inflates to more is refused, not read.
constexpr uint64_t kMaxManifestBytes = uint64_t(16) << 20;
// The fixed size of a class_def_item in the DEX format: eight 32-bit fields.
constexpr uint32_t kClassDefBytes = 32;

// Sets either overview.manifest or overview.manifestProblem. The table may be null, which costs
// only the names of references.
void readManifest(const AppFile& app, const ResourceTable* table, AppOverview& overview)
{
    const ZipEntry* entry = nullptr;
    // The first entry of that name wins, as it does in findEntry for the other archive reads.
    for (const ZipEntry& candidate : app.archive->entries) {
        if (candidate.name == "AndroidManifest.xml") {
            entry = &candidate;
            break;
        }
    }
    if (!entry) {
        overview.manifestProblem = "the archive holds no AndroidManifest.xml";
        return;
    }
    std::vector<std::string> warnings;
    Expected<EntryContents> contents = ZipEntryReader(app.fileBytes)
                                           .Read(*entry, std::make_shared<InflateBudget>(kMaxManifestBytes), warnings);
    if (!contents) {
        overview.manifestProblem = "AndroidManifest.xml: " + contents.error();
        return;
    }
    Expected<XmlDocument> document = ReadBinaryXml(contents->bytes());
    if (!document) {
        overview.manifestProblem = "AndroidManifest.xml: " + document.error();
        return;
    }
    // References in the manifest read as the app's resources name them
    // ("@string/app_name"); without a table, as numbers.
    overview.manifest = table ? ReadManifestFacts(*document, TableNaming(*table)) : ReadManifestFacts(*document);
}

void countFiles(const ZipArchive& archive, AppOverview& overview)
{
    std::map<std::string, NativeLibraries> byAbi;
    for (const ZipEntry& entry : archive.entries) {
        const std::string& name = entry.name;
        // A name ending in a slash is a folder, not a file to count.
        if (name.empty() || name.back() == '/')
            continue;
        if (name.rfind("lib/", 0) == 0) {
            // For "lib/x86/libfoo.so" the search from 4 finds the slash at 7, giving the ABI "x86"
            // and the name "libfoo.so". A file lying directly in lib/ belongs to no ABI and is not
            // counted.
            const size_t slash = name.find('/', 4);
            if (slash == std::string::npos)
                continue;
            NativeLibraries& abi = byAbi[name.substr(4, slash - 4)];
            abi.names.push_back(name.substr(slash + 1));
            abi.bytes += entry.uncompressedSize;
        } else if (name.rfind("assets/", 0) == 0) {
            ++overview.assets.files;
            overview.assets.bytes += entry.uncompressedSize;
        } else if (name.rfind("res/", 0) == 0 || name == "resources.arsc") {
            ++overview.resources.files;
            overview.resources.bytes += entry.uncompressedSize;
        }
    }
    // The map hands the ABIs over in name order, which is the order the overview promises.
    for (auto& [abi, libraries] : byAbi) {
        libraries.abi = abi;
        overview.nativeLibraries.push_back(std::move(libraries));
    }
}

std::string packageOf(const DexModel& model, uint32_t type)
{
    // A type index outside the table counts towards the nameless package instead of reading past
    // the end.
    if (type >= model.types.size())
        return {};
    const std::string& name = Names(model).FileTypeName(type);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(0, dot);
}

// The bytes of a method's code: its header, instructions and try items.
uint64_t codeBytes(ByteView file, uint32_t offset)
{
    // In DEX files offset 0 marks a method without code, that is an abstract or native one.
    if (offset == 0)
        return 0;
    const std::optional<CodeItemHead> code = ReadCodeItemHead(file, offset);
    // The distance to the try items covers header and instructions, and each try item adds 8
    // bytes, so two of them add 16. Catch handlers are not included. Code whose head cannot be
    // read weighs nothing.
    return code ? code->triesOffset() - code->offset + 8 * uint64_t(code->tries_size) : 0;
}

void weighClasses(const AppDex& dex, std::map<std::string, PackageWeight>& packages)
{
    const DexModel& model = dex.model();
    for (const ClassEntry& c : model.classes) {
        PackageWeight& weight = packages[packageOf(model, c.class_idx)];
        ++weight.classes;
        weight.bytes += kClassDefBytes;
        // A class without class data, such as an empty marker interface, still counts as a class
        // and for its definition's bytes.
        if (!c.classData)
            continue;
        const ClassDataInfo& sizes = *c.classData;
        weight.fields += sizes.static_fields_size + sizes.instance_fields_size;
        weight.methods += sizes.direct_methods_size + sizes.virtual_methods_size;
        ClassDataReader reader(dex.bytes(), sizes);
        for (uint32_t f = 0; f < sizes.static_fields_size + sizes.instance_fields_size; ++f) {
            // Indices in class data are stored as differences that start anew in each list, so the
            // reader must be told where one begins. With 2 static and 3 instance fields that is at
            // f = 0 and f = 2; with no static fields both tests meet at 0 and the list is started
            // once.
            if (f == 0 || f == sizes.static_fields_size)
                reader.StartList();
            if (!reader.NextField())
                break;
        }
        for (uint32_t m = 0; m < sizes.direct_methods_size + sizes.virtual_methods_size; ++m) {
            if (m == 0 || m == sizes.direct_methods_size)
                reader.StartList();
            const std::optional<EncodedMethod> method = reader.NextMethod();
            if (!method)
                break;
            weight.bytes += codeBytes(dex.bytes(), method->codeOffset);
        }
        // Adds the encoded class data itself, measured by how far the reader has moved, so this
        // has to come after both loops.
        weight.bytes += reader.offset() - c.class_data_off;
    }
}

} // namespace

std::vector<DexContents> DescribeDexFiles(const AppFile& app)
{
    std::vector<DexContents> dexFiles;
    for (const AppDex& dex : app.dexFiles) {
        const DexModel& model = dex.model();
        DexContents contents;
        contents.name = dex.name;
        // The DEX magic is "dex", a newline, three version digits and a zero byte, so the digits
        // start at 4, as in "035".
        contents.version = std::string(reinterpret_cast<const char*>(model.header.magic.data()) + 4, 3);
        contents.bytes = dex.bytes().size;
        contents.classes = uint32_t(model.classes.size());
        // These are the sizes of the id tables, which also list methods and fields that the file
        // only refers to; WeighPackages counts only those that classes define.
        contents.methods = uint32_t(model.methods.size());
        contents.fields = uint32_t(model.fields.size());
        contents.strings = uint32_t(model.strings.size());
        dexFiles.push_back(std::move(contents));
    }
    return dexFiles;
}

std::vector<PackageWeight> WeighPackages(const AppFile& app)
{
    // One map for all DEX files, so a package spread over several of them gets a single entry with
    // the summed weight.
    std::map<std::string, PackageWeight> packages;
    for (const AppDex& dex : app.dexFiles)
        weighClasses(dex, packages);
    std::vector<PackageWeight> weights;
    for (auto& [name, weight] : packages) {
        weight.name = name;
        weights.push_back(std::move(weight));
    }
    return weights;
}

AppOverview BuildAppOverview(const AppFile& app)
{
    AppOverview overview;
    overview.isArchive = app.isArchive;
    if (app.isArchive && app.archive) {
        const Expected<ResourceTable> table = ReadResourceTable(app);
        // A table that cannot be read is no error here: the manifest is then read with references
        // as numbers, and resourceTypes stays empty.
        readManifest(app, table ? &*table : nullptr, overview);
        if (table) {
            for (const ResourceType& type : table->types())
                overview.resourceTypes.push_back({type.name, type.count});
        }
        overview.signing = ReadSigningFacts(app.fileBytes, *app.archive);
        countFiles(*app.archive, overview);
    }
    overview.dexFiles = DescribeDexFiles(app);
    for (const DexContents& dex : overview.dexFiles)
        overview.dexBytes += dex.bytes;
    overview.packages = WeighPackages(app);
    return overview;
}

} // namespace corvane
