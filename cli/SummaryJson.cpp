/*
 * Builds the JSON object that --summary prints from an AppOverview that is already complete;
 * nothing is read from the app here. SummaryJson puts together the parts for the manifest, the
 * signing, the DEX files, the native libraries and the package weights, and small helpers turn
 * lists, optional numbers and file groups into JSON. Strings from the overview go through text(),
 * while numbers and flags are copied as they are. A part that does not apply becomes null and an
 * empty list stays [], so a script finds the same top-level keys for an archive and for a lone DEX
 * file.
 */
#include "cli/SummaryJson.h"

#include "base/TextFormat.h"


namespace {

using nlohmann::json;

// Text from the file: shown as it is, but with control characters escaped,
// as in every other output of this program.
std::string text(const std::string& raw)
{
    return corvane::PrintableText(raw);
}

json texts(const std::vector<std::string>& raw)
{
    // An explicit array keeps an empty list as [] instead of null.
    json array = json::array();
    for (const std::string& item : raw)
        array.push_back(text(item));
    return array;
}

json optionalInt(const std::optional<int>& value)
{
    // A default json is null, so a missing number can be told from a real 0.
    return value ? json(*value) : json();
}

json componentJson(const corvane::AppComponent& component)
{
    json filters = json::array();
    for (const corvane::IntentFilter& filter : component.filters)
        filters.push_back(json{{"actions", texts(filter.actions)},
                                   {"categories", texts(filter.categories)},
                                   {"data", texts(filter.data)}});
    // "exported" is what the component answers, "exportedAttribute" the stored attribute. The test
    // is for presence, not for the value: an attribute that says false gives false, and null means
    // there is none.
    return json{
        {"kind", text(component.kind)},
        {"class", text(component.className)},
        {"exported", component.exported()},
        {"exportedAttribute",
         component.exportedAttribute ? json(*component.exportedAttribute) : json()},
        {"permission", text(component.permission)},
        {"intentFilters", filters},
    };
}

json manifestJson(const corvane::AppOverview& overview)
{
    // Null stands for the whole manifest here; "manifestProblem" beside it in SummaryJson carries
    // the reason when the overview has one.
    if (!overview.manifest)
        return json();
    const corvane::ManifestFacts& m = *overview.manifest;
    json components = json::array();
    for (const corvane::AppComponent& component : m.components)
        components.push_back(componentJson(component));
    // The version code goes through text() and so is a JSON string, while the two SDK levels are
    // numbers or null.
    return json{
        {"package", text(m.package)},
        {"versionCode", text(m.versionCode)},
        {"versionName", text(m.versionName)},
        {"minSdk", optionalInt(m.minSdk)},
        {"targetSdk", optionalInt(m.targetSdk)},
        {"permissions", texts(m.permissions)},
        {"application", text(m.applicationClass)},
        {"debuggable", m.debuggable},
        {"components", components},
        {"damage", texts(m.damage)},
    };
}

json signingJson(const corvane::AppOverview& overview)
{
    // Null means that signing does not apply, as with a lone DEX file. An archive gets the object
    // even when no certificate was found, with "certificates" as [].
    if (!overview.isArchive)
        return json();
    const corvane::SigningFacts& s = overview.signing;
    json certificates = json::array();
    for (const corvane::CertificateFacts& c : s.certificates)
        certificates.push_back(json{{"scheme", text(c.scheme)},
                                        {"subject", text(c.subject)},
                                        {"issuer", text(c.issuer)},
                                        {"notBefore", text(c.notBefore)},
                                        {"notAfter", text(c.notAfter)},
                                        {"sha256", text(c.sha256)}});
    return json{{"v1", s.v1}, {"v2", s.v2}, {"v3", s.v3}, {"certificates", certificates},
                       {"damage", texts(s.damage)}};
}

json group(const corvane::FileGroup& files)
{
    // Gives the two totals only; unlike the native libraries, assets and resources are not listed
    // by name.
    return json{{"files", files.files}, {"bytes", files.bytes}};
}

} // namespace

json SummaryJson(const std::string& file, const corvane::AppOverview& overview)
{
    json dexFiles = json::array();
    for (const corvane::DexContents& dex : overview.dexFiles)
        dexFiles.push_back(json{{"name", text(dex.name)},
                                    {"version", text(dex.version)},
                                    {"bytes", dex.bytes},
                                    {"classes", dex.classes},
                                    {"methods", dex.methods},
                                    {"fields", dex.fields},
                                    {"strings", dex.strings}});
    // "files" is taken from the list of names, so it agrees with the length of "names".
    json libraries = json::array();
    for (const corvane::NativeLibraries& abi : overview.nativeLibraries)
        libraries.push_back(json{{"abi", text(abi.abi)},
                                     {"files", abi.names.size()},
                                     {"bytes", abi.bytes},
                                     {"names", texts(abi.names)}});
    // "share" is a fraction of all DEX bytes, not a percentage: 250 of 1000 bytes gives 0.25.
    // Without DEX bytes it is 0.0, which avoids a division by zero whose NaN would be written as
    // null.
    json packages = json::array();
    for (const corvane::PackageWeight& weight : overview.packages)
        packages.push_back(json{
            {"name", text(weight.name)},
            {"classes", weight.classes},
            {"methods", weight.methods},
            {"fields", weight.fields},
            {"bytes", weight.bytes},
            {"share", overview.dexBytes ? double(weight.bytes) / double(overview.dexBytes) : 0.0},
        });
    // The file path goes in as the caller gave it, without text(). An empty manifestProblem
    // becomes null, so scripts can test for null instead of comparing with "".
    return json{
        {"file", file},
        {"kind", overview.isArchive ? "archive" : "dex"},
        {"manifest", manifestJson(overview)},
        {"manifestProblem", overview.manifestProblem.empty() ? json() : json(text(overview.manifestProblem))},
        {"signing", signingJson(overview)},
        {"dex", dexFiles},
        {"dexBytes", overview.dexBytes},
        {"nativeLibraries", libraries},
        {"assets", group(overview.assets)},
        {"resources", group(overview.resources)},
        {"packages", packages},
    };
}
