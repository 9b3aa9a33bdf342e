// libFuzzer target: the core of opening a file on one input, as a DEX file
// or as an archive, and as a resource table and binary XML, with the tree of
// an app's resources and the index of what its XML files name. Find and load its DEX files, write every class listing
// with its references, and follow some references. Then, for every class of
// an input of ordinary size and the first classes of a larger one: write it
// again with its rows and hold the rows against the text, read its listing
// back as the viewer does, disassemble it as the bytecode pane does, and
// place each code item's parts as its hex view does.
// Crashes, hangs, sanitizer reports, runaway memory, rows that disagree with
// their text and bytecode lines outside their code are findings.
#include "BytecodeSupport.h"
#include "RowSupport.h"

#include "apk/AppOverview.h"
#include "apk/AppResources.h"
#include "apk/XmlReferences.h"
#include "apk/XmlText.h"
#include "app/AppFile.h"
#include "listing/ClassRendering.h"
#include "listing/ListingFile.h"
#include "listing/ListingFolder.h"
#include "listing/ListingSearch.h"
#include "listing/ListingText.h"
#include "listing/ListingWriter.h"
#include "listing/ListingsIndex.h"
#include "refs/AppReferences.h"
#include "session/ResourceTree.h"

#include <QtCore/QByteArray>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace {

void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

// Entries inflated at once get less than the program's budget: the limits
// are exercised all the same, and executions stay fast.
constexpr uint64_t kFuzzMemoryBudget = uint64_t(256) << 20;
// The checks that write a class again with its rows, read its listing back
// and disassemble it cost more than twice what writing it did. They take an
// input's classes in order until their listings hold this much text: every
// class of an input of ordinary size, and the first thousands of rows of one
// that a small file makes huge (a few KB read as thousands of instructions
// by method after method). Which classes they take follows from the input's
// structure alone, so that a mutant reaches new code only where the mutation
// changed something: classes picked by a hash of the input changed with every
// mutant, and filled the corpus with large inputs that seemed new for that alone.
constexpr size_t kCheckedListingBytes = size_t(64) << 10;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qInstallMessageHandler(quiet);  // Qt's warnings on odd input would drown the fuzzer's output
    return 0;
}

// Every value of a table named, every bag's parents followed, and the
// table's naming of an XML document's lines.
void readResources(const corvane::ResourceTable& table, const corvane::XmlDocument* xml)
{
    for (const corvane::ResourceEntry& entry : table.entries()) {
        for (const corvane::ConfiguredValue& value : entry.values) {
            table.ValueText(value.value);
            for (const corvane::BagItem& item : value.bag)
                table.ValueText(item.value);
        }
        table.ParentChain(entry.id);
    }
    if (xml)
        corvane::XmlLines(*xml, corvane::TableNaming(table));
}

// What the listings recorded comes back whole from the index a cache keeps,
// and the input itself read as such an index is refused or fits its app.
static void checkIndexRoundTrip(const corvane::AppFile& app, const std::deque<corvane::ListingReferences>& recorded,
                         corvane::ByteView input)
{
    std::vector<corvane::ClassListingsResult> results(recorded.size());
    std::vector<const corvane::DexModel*> models;
    for (size_t d = 0; d < recorded.size(); ++d) {
        models.push_back(&app.dexFiles[d].model());
        results[d].references = recorded[d];
        results[d].defined.Resize(*models.back());
        results[d].paths.resize(recorded[d].classCount());
    }
    const std::string saved = corvane::SaveListingsIndex(results, "/cache");
    const corvane::Expected<std::vector<corvane::ClassListingsResult>> read = corvane::ReadListingsIndex(
        {reinterpret_cast<const uint8_t*>(saved.data()), saved.size()}, "/cache", models);
    if (!read)
        __builtin_trap();
    for (size_t d = 0; d < recorded.size(); ++d) {
        for (uint32_t k = 0; k < recorded[d].classCount(); ++k) {
            const auto before = recorded[d].uses(k);
            const auto after = (*read)[d].references.uses(k);
            if (before.end() - before.begin() != after.end() - after.begin())
                __builtin_trap();
        }
    }
    const corvane::Expected<std::vector<corvane::ClassListingsResult>> asIndex =
        corvane::ReadListingsIndex(input, "/cache", models);
    (void)asIndex;
}

// The class again with its rows, which must agree with its listing; the
// search passes over a listing only when none of its rows holds the text.
static void checkListing(corvane::ByteView bytes, const corvane::Names& names, uint32_t classIndex,
                         const std::string& listing, const corvane::RowMatcher& searched)
{
    const corvane::RenderedClass rendered = corvane::RenderClass(bytes, names, classIndex);
    if ((rendered.text != listing && !testsupport::CutShort(listing))
        || !testsupport::RowsDisagreement(rendered).empty())
        __builtin_trap();
    bool rowMatches = false;
    corvane::ParseListing(QByteArray::fromRawData(listing.data(), qsizetype(listing.size())),
                          [&](corvane::ListingRow&& row) { rowMatches = rowMatches || searched.Find(row.text).has_value(); });
    if (rowMatches && !searched.MayMatchIn(listing.data(), listing.size()))
        __builtin_trap();
}

// Every method's structure checked against its code, for the classes the
// other checks take: the listing would fall back to the plain body, but a
// structure that differs is a finding.
static void checkStructures(corvane::ByteView bytes, const corvane::Names& names, const std::vector<uint32_t>& classes)
{
    corvane::WorkBudget budget(int64_t(bytes.size) * 32 + (int64_t(1) << 20));
    corvane::ListingWriter writer(bytes, names, &budget);
    writer.WriteBodies(corvane::MethodBodies::Structured);
    std::string listing;
    for (const uint32_t k : classes) {
        listing.clear();
        writer.WriteClass(k, listing);
    }
    if (writer.structureReport().differences > 0)
        __builtin_trap();
}

// The input as a listing file of the cache: text as it is, or a compressed
// listing decompressed (whole, and its start) within the sizes its frames
// name, or refused; never more room asked for than its data can honestly
// give (LZ4 gives at most about 255 bytes a byte).
static void readAsListingFile(corvane::ByteView input)
{
    for (const uint64_t most : {corvane::kWholeListing, uint64_t(input.size / 2)}) {
        size_t asked = 0;
        std::string text;
        const corvane::Expected<size_t> read = corvane::ListingTextOf(input, most, [&](size_t size) {
            asked = size;
            text.resize(size);
            return text.data();
        });
        if (asked > uint64_t(input.size) * 256 || (read && (*read != asked || *read > most)))
            __builtin_trap();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    readAsListingFile({data, size});
    // The input as a manifest and a resource table too: both are read from any bytes.
    const corvane::Expected<corvane::XmlDocument> xml = corvane::ReadBinaryXml({data, size});
    if (xml)
        corvane::ReadManifestFacts(*xml);
    readResources(corvane::ResourceTable::Read({data, size}), xml ? &*xml : nullptr);
    corvane::Expected<corvane::AppFile> app =
        corvane::OpenAppBytes(corvane::ByteView{data, size}, "input", kFuzzMemoryBudget);
    if (!app)
        return 0;
    // What the overview reads of an app: its manifest, signatures, entries and classes.
    corvane::BuildAppOverview(*app);
    // Its resources: the table and the first compiled XML files named through it;
    // the tree of the table and the files, and where the XML files name resources.
    corvane::Expected<corvane::ResourceTable> table = corvane::ReadResourceTable(*app);
    if (table) {
        readResources(*table, nullptr);
        const std::vector<std::string> files = corvane::CompiledXmlFiles(*app);
        for (size_t k = 0; k < std::min<size_t>(files.size(), 4); ++k) {
            const corvane::Expected<corvane::DecodedXml> xml = corvane::ReadXmlFile(*app, *table, files[k]);
            (void)xml;
        }
    }
    const corvane::ResourceTree tree(table ? *table : corvane::ResourceTable(), corvane::ResourceFiles(*app));
    for (uint32_t n = 1; n < tree.size(); ++n) {
        if (tree.child(tree.node(n).parent, tree.node(n).row) != n)
            __builtin_trap();
    }
    corvane::XmlReferenceIndex::Build(*app);

    // File names for every class as a folder would give them; the listings
    // themselves are written to memory, so that no input waits on the disk.
    corvane::ListingFolder listings;
    listings.UseNamesOnly();
    // A text to search the listings for, made of the input's first bytes so
    // that the fuzzer steers it: printable ASCII, which the search reads bytes for.
    QString text;
    for (size_t k = 0; k < std::min<size_t>(size, 3); ++k)
        text += QChar(char16_t(' ' + data[k] % 95));
    const corvane::RowMatcher searched(text, false);
    size_t checkedBytes = 0;  // of listings the checks took
    std::deque<corvane::ListingReferences> recorded;
    std::vector<corvane::DexReferences> dexFiles;
    for (const corvane::AppDex& dex : app->dexFiles) {
        const corvane::DexModel& model = dex.model();
        const int subfolder = app->isArchive ? listings.AddSubfolder(dex.name) : corvane::ListingFolder::kRoot;
        corvane::WorkBudget budget(int64_t(dex.bytes().size) * 32 + (int64_t(1) << 20));
        const corvane::Names names(model);
        corvane::ListingWriter writer(dex.bytes(), names, &budget);
        writer.RecordReferences();
        corvane::ListingReferences& references = recorded.emplace_back();
        references.Resize(model.classes.size(), 1);
        references.SetPart(0, writer.recorder().recorded());
        dexFiles.push_back({&model, &references});
        const auto classCount = uint32_t(model.classes.size());
        std::vector<uint32_t> checked;
        std::string listing;
        for (uint32_t k = 0; k < classCount; ++k) {
            const uint32_t type = model.classes[k].class_idx;
            listings.Reserve(subfolder, k, type < model.types.size() ? model.types[type].name : std::string());
            listing.clear();
            writer.WriteClass(k, listing);
            references.SetClass(k, 0, writer.lastClassReferences());
            if (checked.empty() || checkedBytes < kCheckedListingBytes) {
                checked.push_back(k);
                checkedBytes += listing.size();
                checkListing(dex.bytes(), names, k, listing, searched);
            }
        }
        if (!testsupport::BytecodeDisagreement(dex.bytes(), model, int64_t(dex.bytes().size) * 32 + (int64_t(1) << 20),
                                               checked)
                 .empty())
            __builtin_trap();
        checkStructures(dex.bytes(), names, checked);
    }
    // The first uses of the first classes: where each is defined, and for one, all its uses.
    // Each answer reads whole tables, as one click does: a few per class are enough here.
    checkIndexRoundTrip(*app, recorded, {data, size});
    const corvane::AppReferences appReferences(std::move(dexFiles));
    for (size_t d = 0; d < appReferences.dexCount(); ++d) {
        const uint32_t classes = uint32_t(std::min<size_t>(recorded[d].classCount(), 4));
        for (uint32_t k = 0; k < classes; ++k) {
            int followed = 0;
            for (const corvane::RowTarget& use : recorded[d].uses(k)) {
                if (++followed > 16)
                    break;
                appReferences.Definition(d, use.target());
                appReferences.UsesAt({d, k, use.row});
                appReferences.MethodAt({d, k, use.row});
            }
            if (!recorded[d].uses(k).empty())
                appReferences.Usages(d, recorded[d].uses(k).begin()->target());
        }
    }
    return 0;
}
