// cli/: the headless tool.
//
// corvane-dump FILE OUTDIR: writes the class listings of FILE (a DEX file, or
// an app with all its DEX files) into OUTDIR without a window, for scripts,
// benchmarks and tests.
// corvane-dump --structured FILE OUTDIR: the same listings with each method's
// body arranged in blocks, loops, conditions, switches and try blocks (labels
// and gotos only where no structure fits), under the same file names.
// corvane-dump --check-structure FILE: structures every method, checks each
// structure against the method's control flow, and prints what was left
// unstructured and every difference; exits 1 on any difference.
// corvane-dump --usages REFERENCE FILE: prints every use of a method, field,
// class or string in FILE's code, one per line, and their count.
// corvane-dump --bytecode FILE [OUTDIR]: writes every method's instructions
// as dexdump -d disassembles them, class by class: to standard output, or one
// file per class into OUTDIR.
// corvane-dump --summary FILE: prints what the app is (manifest, signers,
// contents, code weight) as one JSON object.
// corvane-dump --compare OLD NEW [--json]: prints what changed between two
// versions of an app.
// corvane-dump --resources FILE: prints the app's resource table as JSON.
// corvane-dump --xml FILE PATH: prints the compiled XML file at PATH in the
// app as XML text, references named through the resource table.
// Options stand anywhere among the paths; --help lists them, --version
// names the version. A line none of the forms takes exits with status 2.
#include "apk/AppResources.h"
#include "base/TextFormat.h"
#include "base/Utf.h"
#include "cli/BytecodeOutput.h"
#include "cli/CompareOutput.h"
#include "cli/SummaryJson.h"
#include "diff/AppComparison.h"
#include "session/AppSession.h"
#include "session/NamesFile.h"
#include "session/Renaming.h"

#include <CLI/CLI.hpp>

#include <chrono>
#include <memory>
#include <cstdio>
#include <optional>
#include <thread>

namespace {

using corvane::ListingStats;

std::string counts(const ListingStats& stats)
{
    return std::to_string(stats.classes) + " classes, " + std::to_string(stats.methods) + " methods, "
        + std::to_string(stats.instructions) + " instructions, " + std::to_string(stats.damaged) + " damaged items";
}

// JSON as scripts read it: indented by four, text that is not UTF-8 as U+FFFD.
void printJson(const nlohmann::json& json)
{
    const std::string text = json.dump(4, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
}

// One line per DEX file of an archive, with its own counts; the total follows.
void printArchiveSummary(const corvane::AppSession& app, const ListingStats& total, double seconds)
{
    const std::string& path = app.path();
    for (size_t k = 0; k < app.dexCount(); ++k) {
        const corvane::SessionDex& dex = app.dex(k);
        std::printf("%s!/%s: %s%s\n", path.c_str(), dex.name().c_str(), counts(dex.listings.stats).c_str(),
                    dex.file->loadedAtInstall ? "" : " (not loaded by Android at install)");
    }
    std::printf("%s: %zu DEX files, %s, %.3f s\n", path.c_str(), app.dexCount(), counts(total).c_str(), seconds);
}

// The app at path, with what is wrong with it on the error output; none
// when it cannot be opened at all.
std::unique_ptr<corvane::AppSession> openApp(const std::string& path)
{
    corvane::Expected<std::unique_ptr<corvane::AppSession>> opened = corvane::AppSession::Open(path);
    if (!opened) {
        std::fprintf(stderr, "corvane-dump: %s: file not loaded: %s\n", path.c_str(), opened.error().c_str());
        return nullptr;
    }
    const corvane::AppFile& app = (*opened)->file();
    for (const std::string& warning : app.warnings)
        std::fprintf(stderr, "corvane-dump: %s: %s\n", path.c_str(), warning.c_str());
    for (const std::string& refused : app.refusedDex)
        std::fprintf(stderr, "corvane-dump: %s: not loaded: %s\n", path.c_str(), refused.c_str());
    for (const corvane::AppDex& dex : app.dexFiles) {
        for (const std::string& note : dex.loaded.notes)
            std::fprintf(stderr, "corvane-dump: %s%s%s: %s\n", path.c_str(), dex.name.empty() ? "" : "!/",
                         dex.name.c_str(), note.c_str());
    }
    return std::move(*opened);
}

// The names of the project or mapping at namesFile told to the app, what did
// not fit said on the error output; false when the file gives none.
bool applyNamesFile(corvane::AppSession& app, const std::string& namesFile)
{
    const corvane::Expected<corvane::NamesFromFile> names = corvane::ReadNamesFile(app, namesFile);
    if (!names) {
        std::fprintf(stderr, "corvane-dump: %s\n", names.error().c_str());
        return false;
    }
    for (const std::string& warning : names->warnings)
        std::fprintf(stderr, "corvane-dump: %s\n", warning.c_str());
    corvane::ApplyNames(app, names->project);
    return true;
}

int dumpListings(const std::string& path, const std::string& outDir, const std::string& namesFile,
                 corvane::MethodBodies bodies)
{
    const auto start = std::chrono::steady_clock::now();
    const std::unique_ptr<corvane::AppSession> app = openApp(path);
    if (!app || (!namesFile.empty() && !applyNamesFile(*app, namesFile)))
        return 1;
    const corvane::WriteReport written =
        app->WriteListings(corvane::ListingPlace::InFolder(outDir), corvane::RowIndex::Skip, {},
                           namesFile.empty() ? corvane::FileNames::FilesOwn : corvane::FileNames::Shown, nullptr,
                           bodies);
    if (!written.listingsNowhere.empty()) {
        std::fprintf(stderr, "corvane-dump: %s\n", written.listingsNowhere.c_str());
        return 1;
    }
    if (written.unwritten > 0)
        std::fprintf(stderr, "corvane-dump: %u listing files could not be written to %s\n", written.unwritten,
                     app->listingFolder().path().c_str());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (app->isArchive())
        printArchiveSummary(*app, written.stats, seconds);
    else
        std::printf("%s: %s, %.3f s\n", path.c_str(), counts(written.stats).c_str(), seconds);
    return written.unwritten > 0 ? 1 : 0;
}

std::string percent(uint64_t part, uint64_t whole)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f%%", whole ? 100.0 * double(part) / double(whole) : 100.0);
    return text;
}

// Every method structured and checked; what was left unstructured and what
// differed, then exit 1 when anything differed.
int checkStructure(const std::string& path)
{
    const std::unique_ptr<corvane::AppSession> app = openApp(path);
    if (!app)
        return 1;
    app->WriteListings(corvane::ListingPlace::NamesOnly(), corvane::RowIndex::Skip, {},
                       corvane::FileNames::FilesOwn, nullptr, corvane::MethodBodies::Structured);
    corvane::StructureReport report;
    for (size_t k = 0; k < app->dexCount(); ++k)
        report += app->dex(k).listings.structure;
    std::printf("%s: %llu methods with code, %llu with no goto left (%s), %llu differences\n", path.c_str(),
                (unsigned long long)report.methods, (unsigned long long)report.withoutGoto,
                percent(report.withoutGoto, report.methods).c_str(), (unsigned long long)report.differences);
    std::printf("left unstructured, by kind (gotos, or whole methods where said):\n");
    for (size_t k = 0; k < corvane::kUnstructuredKinds; ++k)
        if (report.left[k] > 0)
            std::printf("  %s: %llu, e.g. %s\n", corvane::UnstructuredName(corvane::Unstructured(k)),
                        (unsigned long long)report.left[k], report.examples[k].c_str());
    for (const std::string& line : report.differenceLines)
        std::printf("difference: %s\n", line.c_str());
    return report.differences > 0 ? 1 : 0;
}

// A reference as scripts write it; a string's text comes as UTF-8 and is
// compared with the file's MUTF-8 bytes.
std::optional<corvane::TargetText> parseReference(const std::string& reference)
{
    std::optional<corvane::TargetText> text = corvane::ParseTargetDescriptor(reference);
    if (text && text->kind == corvane::TargetKind::String) {
        text->owner = corvane::Utf8ToMutf8(text->owner);
    }
    return text;
}

std::string describe(const corvane::DexModel& model, corvane::Target target)
{
    const std::optional<corvane::TargetText> text = corvane::DescribeTarget(model, target);
    return text ? corvane::PrintableText(corvane::TargetDescriptor(*text)) : std::string();
}

// One line per use: its class, its method (none on a class line), the
// listing file relative to a listing folder, the line there (from 1), and
// how it uses the target.
void printUsage(const corvane::Use& use, const corvane::AppSession& app)
{
    const corvane::Location& at = use.at;
    const corvane::SessionDex& dex = app.dex(at.dex);
    const corvane::DexModel& model = dex.model();
    const std::optional<uint32_t> method = app.references().MethodAt(at);
    std::printf("%s\t%s\t%s\t%u\t%s\n",
                describe(model, {corvane::TargetKind::Type, model.classes[at.classIndex].class_idx}).c_str(),
                method ? describe(model, {corvane::TargetKind::Method, *method}).c_str() : "",
                dex.listings.paths[at.classIndex].c_str(), at.row + 1, corvane::UseKindWord(use.kind));
}

int printUsages(const std::string& reference, const std::string& path, const std::string& namesFile)
{
    const std::optional<corvane::TargetText> target = parseReference(reference);
    if (!target) {
        std::fprintf(stderr, "corvane-dump: %s is no method, field, class or string reference: write "
                             "Lcom/x/Y;->name(I)V, Lcom/x/Y;->name:I, Lcom/x/Y; or \"text\"\n",
                     reference.c_str());
        return 2;
    }
    const std::unique_ptr<corvane::AppSession> app = openApp(path);
    if (!app || (!namesFile.empty() && !applyNamesFile(*app, namesFile)))
        return 1;
    app->WriteListings(corvane::ListingPlace::NamesOnly(), corvane::RowIndex::Record, {},
                       namesFile.empty() ? corvane::FileNames::FilesOwn : corvane::FileNames::Shown);
    const std::vector<corvane::Use> uses = app->references().Usages(*target);
    for (const corvane::Use& use : uses)
        printUsage(use, *app);
    std::printf("%zu %s of %s\n", uses.size(), uses.size() == 1 ? "use" : "uses",
                corvane::PrintableText(corvane::TargetDescriptor(*target)).c_str());
    return 0;
}

int dumpBytecode(const std::string& path, const std::string& outDir)
{
    const std::unique_ptr<corvane::AppSession> app = openApp(path);
    if (!app)
        return 1;
    return outDir.empty() ? corvane::PrintBytecode(*app) : corvane::WriteBytecodeFiles(*app, outDir);
}

int printSummary(const std::string& path)
{
    const std::unique_ptr<corvane::AppSession> app = openApp(path);
    if (!app)
        return 1;
    printJson(SummaryJson(path, app->overview()));
    return 0;
}

int printComparison(const std::string& before, const std::string& after, bool json)
{
    // Both versions are read at once, one on each core, and each says what is wrong with it.
    std::unique_ptr<corvane::AppSession> old;
    std::thread reading([&] { old = openApp(before); });
    const std::unique_ptr<corvane::AppSession> now = openApp(after);
    reading.join();
    if (!old || !now)
        return 1;
    const corvane::AppComparison comparison = corvane::CompareApps(*old, *now);
    if (json) {
        printJson(ComparisonJson(before, after, comparison));
    } else {
        const std::string text = ComparisonText(comparison);
        std::fwrite(text.data(), 1, text.size(), stdout);
    }
    return 0;
}

// What the table could not read, on the error output.
void printDamage(const std::string& path, const std::vector<std::string>& damage)
{
    for (const std::string& what : damage)
        std::fprintf(stderr, "corvane-dump: %s: %s\n", path.c_str(), what.c_str());
}

std::string hexId(uint32_t id)
{
    std::string text = "0x";
    corvane::AppendHexDigits(text, id, corvane::HexCase::Lower, 8);
    return text;
}

// A configured value: a simple one's text, or a bag's parent and items.
nlohmann::json valueJson(const corvane::ResourceTable& table, const corvane::ConfiguredValue& value)
{
    nlohmann::json json = {{"config", corvane::ConfigLabel(value.config)}};
    if (!value.isBag) {
        json["value"] = table.ValueText(value.value);
        return json;
    }
    if (value.parent != 0)
        json["parent"] = table.ReferenceText(value.parent);
    nlohmann::json items = nlohmann::json::array();
    for (const corvane::BagItem& item : value.bag)
        items.push_back({{"key", table.ReferenceText(item.key)}, {"value", table.ValueText(item.value)}});
    json["items"] = std::move(items);
    return json;
}

nlohmann::json tableJson(const std::string& path, const corvane::ResourceTable& table)
{
    nlohmann::json packages = nlohmann::json::array();
    for (const corvane::ResourcePackage& package : table.packages())
        packages.push_back({{"id", hexId(package.id)}, {"name", package.name}});
    nlohmann::json entries = nlohmann::json::array();
    for (const corvane::ResourceEntry& entry : table.entries()) {
        nlohmann::json values = nlohmann::json::array();
        for (const corvane::ConfiguredValue& value : entry.values)
            values.push_back(valueJson(table, value));
        entries.push_back({{"id", hexId(entry.id)}, {"type", entry.type}, {"name", entry.name},
                           {"values", std::move(values)}});
    }
    return {{"file", path}, {"packages", std::move(packages)}, {"entries", std::move(entries)},
            {"damage", table.damage()}};
}

int printResources(const std::string& path)
{
    const std::unique_ptr<corvane::AppSession> app = openApp(path);
    if (!app)
        return 1;
    const corvane::Expected<corvane::ResourceTable> table = corvane::ReadResourceTable(app->file());
    if (!table) {
        std::fprintf(stderr, "corvane-dump: %s: %s\n", path.c_str(), table.error().c_str());
        return 1;
    }
    printDamage(path, table->damage());
    printJson(tableJson(path, *table));
    return 0;
}

int printXml(const std::string& path, const std::string& xmlPath)
{
    const std::unique_ptr<corvane::AppSession> app = openApp(path);
    if (!app)
        return 1;
    // Without a table the file still reads, its references as numbers.
    corvane::Expected<corvane::ResourceTable> table = corvane::ReadResourceTable(app->file());
    const corvane::ResourceTable none;
    const corvane::Expected<corvane::DecodedXml> xml = corvane::ReadXmlFile(app->file(), table ? *table : none, xmlPath);
    if (!xml) {
        std::fprintf(stderr, "corvane-dump: %s: %s\n", path.c_str(), xml.error().c_str());
        return 1;
    }
    printDamage(path + "!/" + xmlPath, xml->damage);
    for (const corvane::XmlLine& line : xml->lines)
        std::printf("%s\n", line.text.c_str());
    return 0;
}

// The forms, told apart by their option.
enum class Form { Listings, Structured, CheckStructure, Usages, Bytecode, Summary, Compare, Resources, Xml };

// What a command line asks for, as CLI11 fills it in.
struct Request {
    Form form = Form::Listings;
    std::string reference; // of --usages
    std::string namesFile; // of --names
    bool json = false;
    std::string firstPath;  // FILE, or OLD with --compare
    std::string secondPath; // OUTDIR, NEW with --compare, PATH with --xml; none with --bytecode alone
};

// One declaration per option, with the line --help shows for it; the forms
// they make up close the help. Options stand anywhere on the line, and after
// "--" every argument is a path, so that a file named "-x" can be given.
void declareOptions(CLI::App& app, Request& request)
{
    app.set_help_flag("-h,--help", "print this help and exit");
    app.set_version_flag("--version", "corvane-dump " CORVANE_VERSION, "print the version and exit");
    CLI::Option* usages =
        app.add_option("--usages", request.reference, "print every use of REFERENCE in FILE's code, then their count")
            ->type_name("REFERENCE");
    CLI::Option* bytecode =
        app.add_flag("--bytecode", "write FILE's instructions as dexdump -d does, to OUTDIR or standard output");
    CLI::Option* structured =
        app.add_flag("--structured", "write the listings with bodies as blocks, loops and conditions");
    CLI::Option* checkStructure =
        app.add_flag("--check-structure", "check the structure of every method of FILE against its code");
    CLI::Option* summary = app.add_flag("--summary", "print what FILE is as one JSON object");
    CLI::Option* compare = app.add_flag("--compare", "print what changed from OLD to NEW");
    CLI::Option* resources = app.add_flag("--resources", "print FILE's resource table as one JSON object");
    CLI::Option* xml = app.add_flag("--xml", "print the compiled XML file at PATH in FILE as text");
    app.add_flag("--json", request.json, "print the changes as one JSON object")->needs(compare);
    CLI::Option* names =
        app.add_option("--names", request.namesFile, "show the names a project or an obfuscation mapping gives")
            ->type_name("NAMES");
    names->excludes(summary)->excludes(compare)->excludes(bytecode)->excludes(resources)->excludes(xml);
    usages->excludes(summary)->excludes(compare)->excludes(bytecode)->excludes(resources)->excludes(xml);
    bytecode->excludes(summary)->excludes(compare)->excludes(resources)->excludes(xml);
    summary->excludes(compare)->excludes(resources)->excludes(xml);
    compare->excludes(resources)->excludes(xml);
    resources->excludes(xml);
    for (CLI::Option* other : {usages, bytecode, summary, compare, resources, xml, checkStructure})
        structured->excludes(other);
    for (CLI::Option* other : {names, usages, bytecode, summary, compare, resources, xml})
        checkStructure->excludes(other);
    structured->option_text(" ");
    checkStructure->option_text(" ");
    // The forms at the end say which options go together; listed beside
    // each option as well, they would push its line onto a second one.
    usages->option_text("REFERENCE");
    bytecode->option_text(" ");
    summary->option_text(" ");
    compare->option_text(" ");
    resources->option_text(" ");
    xml->option_text(" ");
    app.add_option("FILE", request.firstPath, "a DEX file or an app; OLD with --compare")->type_name("");
    app.add_option("OUTDIR", request.secondPath,
                   "the folder the listings (or bytecode files) go to; NEW with --compare; PATH with --xml")
        ->type_name("");
    app.footer("Forms:\n"
               "  corvane-dump [--names NAMES] FILE OUTDIR\n"
               "  corvane-dump [--names NAMES] --structured FILE OUTDIR\n"
               "  corvane-dump --check-structure FILE\n"
               "  corvane-dump [--names NAMES] --usages REFERENCE FILE\n"
               "  corvane-dump --bytecode FILE [OUTDIR]\n"
               "  corvane-dump --summary FILE\n"
               "  corvane-dump --compare OLD NEW [--json]\n"
               "  corvane-dump --resources FILE\n"
               "  corvane-dump --xml FILE PATH\n"
               "A REFERENCE is written as DEX descriptors are: 'Lcom/x/Y;->name(I)V' (method),\n"
               "'Lcom/x/Y;->name:I' (field), 'Lcom/x/Y;' (class) or '\"text\"' (string).\n"
               "NAMES is a project file (FILE.corvane) or a ProGuard/R8 mapping.txt; with it,\n"
               "a renamed class's listing file is named after its new name.\n"
               "--bytecode writes each class's methods (direct, then virtual) as dexdump -d\n"
               "does: a heading per method, then a line per instruction. In OUTDIR each class\n"
               "has a file named as its listing is, ending in .bytecode.\n"
               "PATH is an entry of the app, such as res/layout/main.xml or AndroidManifest.xml.\n"
               "--structured writes the listings under the same file names, each method's body\n"
               "as blocks, loops, conditions, switches and try blocks, with labels and gotos\n"
               "only where no structure fits; a structure that does not check against the\n"
               "method's control flow is never written: the method is then as in a listing.\n"
               "--check-structure exits 1 when any method's structure differs from its code.");
    // What CLI11 does not know is left to whatIsWrong, to be named in one line.
    app.allow_extras();
}

Form formOf(const CLI::App& app)
{
    if (app.count("--structured") > 0)
        return Form::Structured;
    if (app.count("--check-structure") > 0)
        return Form::CheckStructure;
    if (app.count("--usages") > 0)
        return Form::Usages;
    if (app.count("--bytecode") > 0)
        return Form::Bytecode;
    if (app.count("--summary") > 0)
        return Form::Summary;
    if (app.count("--compare") > 0)
        return Form::Compare;
    if (app.count("--resources") > 0)
        return Form::Resources;
    if (app.count("--xml") > 0)
        return Form::Xml;
    return Form::Listings;
}

// How a form's messages start, and the paths it takes as the help names them;
// the last of them may be left out when optionalLast says so.
struct FormShape {
    std::string prefix;
    std::vector<std::string> paths;
    bool optionalLast = false;
};

FormShape shapeOf(Form form)
{
    switch (form) {
    case Form::Listings:
        return {"", {"FILE", "OUTDIR"}};
    case Form::Structured:
        return {"--structured: ", {"FILE", "OUTDIR"}};
    case Form::CheckStructure:
        return {"--check-structure: ", {"FILE"}};
    case Form::Usages:
        return {"--usages: ", {"FILE"}};
    case Form::Bytecode:
        return {"--bytecode: ", {"FILE", "OUTDIR"}, true};
    case Form::Summary:
        return {"--summary: ", {"FILE"}};
    case Form::Compare:
        return {"--compare: ", {"OLD", "NEW"}};
    case Form::Resources:
        return {"--resources: ", {"FILE"}};
    case Form::Xml:
        return {"--xml: ", {"FILE", "PATH"}};
    }
    return {};
}

// What CLI11 did not take, in order: options it does not know, and paths
// beyond the two it has places for. It keeps them with the "--" that made
// every later argument a path; before that, a word starting with '-' was
// taken for an option.
struct Leftovers {
    std::vector<std::string> options;
    std::vector<std::string> paths;
};

Leftovers leftoversOf(const CLI::App& app)
{
    Leftovers leftovers;
    bool pathsOnly = false;
    for (const std::string& left : app.remaining()) {
        if (left == "--" && !pathsOnly)
            pathsOnly = true;
        else if (!pathsOnly && left.size() > 1 && left[0] == '-')
            leftovers.options.push_back(left);
        else
            leftovers.paths.push_back(left);
    }
    return leftovers;
}

// What CLI11 lets through but no form takes: an option it does not know, a
// path missing or one too many. Empty when the line is right.
std::string whatIsWrong(const CLI::App& app, const Request& request)
{
    const Leftovers leftovers = leftoversOf(app);
    if (!leftovers.options.empty())
        return "unknown option " + leftovers.options.front();
    std::vector<std::string> paths;
    if (app.count("FILE") > 0)
        paths.push_back(request.firstPath);
    if (app.count("OUTDIR") > 0)
        paths.push_back(request.secondPath);
    paths.insert(paths.end(), leftovers.paths.begin(), leftovers.paths.end());

    const FormShape shape = shapeOf(request.form);
    const size_t needed = shape.paths.size() - (shape.optionalLast ? 1 : 0);
    if (paths.size() < needed)
        return shape.prefix + "missing " + shape.paths[paths.size()];
    std::string extra;
    for (size_t k = shape.paths.size(); k < paths.size(); ++k)
        extra += " " + paths[k];
    return extra.empty() ? std::string() : shape.prefix + "too many arguments:" + extra;
}

// A line the tool does not take: what is wrong, then the help, on stderr.
int refuse(const CLI::App& app, const std::string& wrong)
{
    if (!wrong.empty())
        std::fprintf(stderr, "corvane-dump: %s\n", wrong.c_str());
    std::fputs(app.help().c_str(), stderr);
    return 2;
}

int run(const Request& request)
{
    switch (request.form) {
    case Form::Listings:
        return dumpListings(request.firstPath, request.secondPath, request.namesFile, corvane::MethodBodies::Plain);
    case Form::Structured:
        return dumpListings(request.firstPath, request.secondPath, request.namesFile,
                            corvane::MethodBodies::Structured);
    case Form::CheckStructure:
        return checkStructure(request.firstPath);
    case Form::Usages:
        return printUsages(request.reference, request.firstPath, request.namesFile);
    case Form::Bytecode:
        return dumpBytecode(request.firstPath, request.secondPath);
    case Form::Summary:
        return printSummary(request.firstPath);
    case Form::Compare:
        return printComparison(request.firstPath, request.secondPath, request.json);
    case Form::Resources:
        return printResources(request.firstPath);
    case Form::Xml:
        return printXml(request.firstPath, request.secondPath);
    }
    return 2;
}

} // namespace

int main(int argc, char* argv[])
{
    CLI::App app("Android apps and DEX files read without a window.", "corvane-dump");
    Request request;
    declareOptions(app, request);
    if (argc < 2)
        return refuse(app, "");
    // Arguments are the file system's bytes: CLI11 takes them as they are.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::fputs(app.help().c_str(), stdout);
        return 0;
    } catch (const CLI::CallForVersion& version) {
        std::printf("%s\n", version.what());
        return 0;
    } catch (const CLI::ParseError& error) {
        return refuse(app, error.what());
    }
    request.form = formOf(app);
    if (const std::string wrong = whatIsWrong(app, request); !wrong.empty())
        return refuse(app, wrong);
    return run(request);
}
