#include "cli/SummaryJson.h"

#include "base/TextFormat.h"

#include <QtCore/QJsonArray>

namespace {

// Text from the file: shown as it is, but with control characters escaped,
// as in every other output of this program.
QString text(const std::string& raw)
{
    return QString::fromStdString(corvane::PrintableText(raw));
}

QJsonArray texts(const std::vector<std::string>& raw)
{
    QJsonArray array;
    for (const std::string& item : raw)
        array.append(text(item));
    return array;
}

QJsonValue optionalInt(const std::optional<int>& value)
{
    return value ? QJsonValue(*value) : QJsonValue();
}

QJsonObject componentJson(const corvane::AppComponent& component)
{
    QJsonArray filters;
    for (const corvane::IntentFilter& filter : component.filters)
        filters.append(QJsonObject{{"actions", texts(filter.actions)},
                                   {"categories", texts(filter.categories)},
                                   {"data", texts(filter.data)}});
    return QJsonObject{
        {"kind", text(component.kind)},
        {"class", text(component.className)},
        {"exported", component.exported()},
        {"exportedAttribute",
         component.exportedAttribute ? QJsonValue(*component.exportedAttribute) : QJsonValue()},
        {"permission", text(component.permission)},
        {"intentFilters", filters},
    };
}

QJsonValue manifestJson(const corvane::AppOverview& overview)
{
    if (!overview.manifest)
        return QJsonValue();
    const corvane::ManifestFacts& m = *overview.manifest;
    QJsonArray components;
    for (const corvane::AppComponent& component : m.components)
        components.append(componentJson(component));
    return QJsonObject{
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

QJsonValue signingJson(const corvane::AppOverview& overview)
{
    if (!overview.isArchive)
        return QJsonValue();
    const corvane::SigningFacts& s = overview.signing;
    QJsonArray certificates;
    for (const corvane::CertificateFacts& c : s.certificates)
        certificates.append(QJsonObject{{"scheme", text(c.scheme)},
                                        {"subject", text(c.subject)},
                                        {"issuer", text(c.issuer)},
                                        {"notBefore", text(c.notBefore)},
                                        {"notAfter", text(c.notAfter)},
                                        {"sha256", text(c.sha256)}});
    return QJsonObject{{"v1", s.v1}, {"v2", s.v2}, {"v3", s.v3}, {"certificates", certificates},
                       {"damage", texts(s.damage)}};
}

QJsonObject group(const corvane::FileGroup& files)
{
    return QJsonObject{{"files", double(files.files)}, {"bytes", double(files.bytes)}};
}

} // namespace

QJsonObject SummaryJson(const QString& file, const corvane::AppOverview& overview)
{
    QJsonArray dexFiles;
    for (const corvane::DexContents& dex : overview.dexFiles)
        dexFiles.append(QJsonObject{{"name", text(dex.name)},
                                    {"version", text(dex.version)},
                                    {"bytes", double(dex.bytes)},
                                    {"classes", double(dex.classes)},
                                    {"methods", double(dex.methods)},
                                    {"fields", double(dex.fields)},
                                    {"strings", double(dex.strings)}});
    QJsonArray libraries;
    for (const corvane::NativeLibraries& abi : overview.nativeLibraries)
        libraries.append(QJsonObject{{"abi", text(abi.abi)},
                                     {"files", double(abi.names.size())},
                                     {"bytes", double(abi.bytes)},
                                     {"names", texts(abi.names)}});
    QJsonArray packages;
    for (const corvane::PackageWeight& weight : overview.packages)
        packages.append(QJsonObject{
            {"name", text(weight.name)},
            {"classes", double(weight.classes)},
            {"methods", double(weight.methods)},
            {"fields", double(weight.fields)},
            {"bytes", double(weight.bytes)},
            {"share", overview.dexBytes ? double(weight.bytes) / double(overview.dexBytes) : 0.0},
        });
    return QJsonObject{
        {"file", file},
        {"kind", overview.isArchive ? "archive" : "dex"},
        {"manifest", manifestJson(overview)},
        {"manifestProblem", overview.manifestProblem.empty() ? QJsonValue() : QJsonValue(text(overview.manifestProblem))},
        {"signing", signingJson(overview)},
        {"dex", dexFiles},
        {"dexBytes", double(overview.dexBytes)},
        {"nativeLibraries", libraries},
        {"assets", group(overview.assets)},
        {"resources", group(overview.resources)},
        {"packages", packages},
    };
}
