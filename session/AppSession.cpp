#include "session/AppSession.h"

#include "apk/AppResources.h"
#include "session/ProjectFile.h"

#include <algorithm>

namespace corvane {

namespace {

OpenProgress stepProgress(const OpenStepProgress& progress, OpenStep step)
{
    if (!progress)
        return {};
    return [progress, step](uint32_t done, uint32_t total) { progress(step, done, total); };
}

} // namespace

AppSession::AppSession(std::string path, std::shared_ptr<const AppFile> opened, ResourceReading resources)
    : filePath(std::move(path))
    , app(std::move(opened))
{
    for (const AppDex& dex : app->dexFiles)
        dexFiles.push_back(std::make_unique<SessionDex>(dex));
    if (resources == ResourceReading::Read)
        ReadResources();
}

// The names of the app's resource ids, as its code's R class names them
// ("R.style.Theme_App" for "Theme.App"), told to every DEX file: a constant
// that loads one shows the name in its listing row.
void AppSession::ReadResources()
{
    if (!app->isArchive)
        return;
    Expected<ResourceTable> read = ReadResourceTable(*app);
    if (!read)
        return;
    resourceTable = std::move(*read);
    auto names = std::make_shared<Names::LiteralNames>();
    for (const ResourceEntry& entry : resourceTable.entries()) {
        std::string field = entry.name;
        std::replace(field.begin(), field.end(), '.', '_');
        names->emplace(entry.id, "R." + entry.type + "." + field);
    }
    for (const auto& dex : dexFiles)
        dex->names.SetLiteralNames(names);
}

AppSession::~AppSession()
{
    if (removesListings)
        folder.RemoveWritten();
}

Expected<std::unique_ptr<AppSession>> AppSession::Open(const std::string& path, const OpenStepProgress& progress,
                                                       ResourceReading resources)
{
    Expected<AppFile> app = OpenApp(path, stepProgress(progress, OpenStep::ReadingDexFiles));
    if (!app)
        return Error{app.error()};
    return std::unique_ptr<AppSession>(
        new AppSession(path, std::make_shared<const AppFile>(std::move(*app)), resources));
}

Expected<std::unique_ptr<AppSession>> AppSession::OpenBytes(ByteView bytes, const std::string& name,
                                                            uint64_t memoryBudget)
{
    Expected<AppFile> app = OpenAppBytes(bytes, name, memoryBudget);
    if (!app)
        return Error{app.error()};
    return std::unique_ptr<AppSession>(
        new AppSession(name, std::make_shared<const AppFile>(std::move(*app)), ResourceReading::Read));
}

// A bare DEX file's listings go straight into the folder; an archive's into
// one folder per DEX file, named after its entry.
WriteReport AppSession::WriteListings(const ListingPlace& place, RowIndex index, const OpenStepProgress& progress,
                                      FileNames fileNames)
{
    RemoveListings();
    WriteReport report;
    switch (place.kind) {
    case ListingPlace::Kind::BesideFile:
        if (Expected<std::string> placed = folder.PrepareBeside(filePath); !placed)
            report.listingsNowhere = placed.error();
        else
            report.listingsElsewhere = *placed;
        removesListings = true;
        break;
    case ListingPlace::Kind::Folder:
        if (Expected<void> used = folder.UseFolder(place.folder); !used) {
            report.listingsNowhere = used.error();
            return report;  // a folder the caller chose: nothing is written elsewhere
        }
        break;
    case ListingPlace::Kind::NamesOnly:
        folder.UseNamesOnly();
        break;
    }
    std::vector<ListingJob> jobs;
    for (const auto& dex : dexFiles)
        jobs.push_back({dex->bytes(), &dex->names, app->isArchive ? folder.AddSubfolder(dex->name()) : ListingFolder::kRoot,
                        index == RowIndex::Record, fileNames});
    std::vector<ClassListingsResult> written =
        corvane::WriteListings(jobs, folder, stepProgress(progress, OpenStep::WritingListings));
    for (size_t k = 0; k < dexFiles.size(); ++k) {
        SessionDex& dex = *dexFiles[k];
        dex.listings = std::move(written[k]);
        const int subfolder = jobs[k].subfolder;
        dex.folder = subfolder >= 0 ? folder.subfolderPath(subfolder)
                                    : subfolder == ListingFolder::kRoot ? folder.path() : std::string();
        if (!folder.path().empty())
            report.unwritten += dex.listings.unwritten;
        report.stats += dex.listings.stats;
    }
    indexed = index == RowIndex::Record;
    IndexReferences();
    return report;
}

uint32_t AppSession::RewriteListings(const std::vector<ClassRef>& classes)
{
    if (!folder.writesFiles())
        return 0;  // listings only named have no file to write again
    uint32_t unwritten = 0;
    for (size_t d = 0; d < dexFiles.size(); ++d) {
        std::vector<uint32_t> ofDex;
        for (const ClassRef& c : classes) {
            if (c.dex == d)
                ofDex.push_back(c.classIndex);
        }
        if (!ofDex.empty())
            unwritten += RewriteClassListings(dexFiles[d]->bytes(), dexFiles[d]->names, ofDex, dexFiles[d]->listings.paths);
    }
    return unwritten;
}

void AppSession::RemoveListings()
{
    folder.RemoveWritten();
    removesListings = false;
}

void AppSession::IndexRows()
{
    if (indexed)
        return;
    // The folder and the listings written stay as they are: only their rows are read.
    ListingFolder names;
    names.UseNamesOnly();
    std::vector<ListingJob> jobs;
    for (const auto& dex : dexFiles)
        jobs.push_back({dex->bytes(), &dex->names, ListingFolder::kRoot, true});
    std::vector<ClassListingsResult> written = corvane::WriteListings(jobs, names);
    for (size_t k = 0; k < dexFiles.size(); ++k) {
        ClassListingsResult& listings = dexFiles[k]->listings;
        std::vector<std::string> paths = std::move(listings.paths);
        listings = std::move(written[k]);
        if (!paths.empty())
            listings.paths = std::move(paths);
    }
    indexed = true;
    IndexReferences();
}

void AppSession::IndexReferences()
{
    std::vector<DexReferences> references;
    for (const auto& dex : dexFiles)
        references.push_back({&dex->model(), &dex->listings.references});
    appReferences = AppReferences(std::move(references));
}

RenderedClass AppSession::RenderClass(size_t dex, uint32_t classIndex) const
{
    if (dex >= dexFiles.size())
        return {};
    return corvane::RenderClass(dexFiles[dex]->bytes(), dexFiles[dex]->names, classIndex);
}

std::optional<ClassRef> AppSession::FindClass(const std::string& descriptor) const
{
    for (size_t dex = 0; dex < dexFiles.size(); ++dex) {
        if (const std::optional<uint32_t> c = FindClassDef(dexFiles[dex]->model(), descriptor))
            return ClassRef{dex, *c};
    }
    return std::nullopt;
}

const std::string& AppSession::sha256() const
{
    if (fileSha256.empty())
        fileSha256 = Sha256Hex(app->fileBytes.data, app->fileBytes.size);
    return fileSha256;
}

const ClassHierarchy& AppSession::hierarchy() const
{
    if (!classes)
        classes = std::make_unique<ClassHierarchy>(*this);
    return *classes;
}

const ResourceTree& AppSession::resourceTree() const
{
    if (!madeResourceTree)
        madeResourceTree = std::make_unique<ResourceTree>(resourceTable, ResourceFiles(*app));
    return *madeResourceTree;
}

const XmlReferenceIndex& AppSession::xmlReferences() const
{
    if (!madeXmlReferences)
        madeXmlReferences = std::make_unique<XmlReferenceIndex>(XmlReferenceIndex::Build(*app));
    return *madeXmlReferences;
}

void AppSession::StartOverview()
{
    if (!pendingOverview.valid() && !madeOverview)
        pendingOverview = std::async(std::launch::async, [whole = app] { return BuildAppOverview(*whole); });
}

const AppOverview& AppSession::overview() const
{
    if (!madeOverview) {
        madeOverview = std::make_unique<AppOverview>(pendingOverview.valid() ? pendingOverview.get()
                                                                              : BuildAppOverview(*app));
    }
    return *madeOverview;
}

} // namespace corvane
