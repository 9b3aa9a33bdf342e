/*
 * Turns a parsed binary manifest into ManifestFacts and converts the class names it holds.
 * ReadManifestFacts walks the flat element list once, in document order, telling elements apart by
 * name and depth and tying filters and their contents to components through parent indices. The
 * order matters: the root's package is read before a class name is resolved against it, and a
 * component is recorded before the filters inside it look for it. Elements out of place are passed
 * over without a note in damage.
 */
#include "apk/AndroidManifest.h"

#include "base/Utf.h"

#include <algorithm>

namespace corvane {

namespace {

// A missing attribute and one with empty text both give an empty string, so code that must tell
// them apart asks document.Attribute itself.
std::string attributeText(const XmlDocument& document, const XmlElement& element, std::string_view name)
{
    const XmlAttribute* attribute = document.Attribute(element, name);
    return attribute ? attribute->value.Shown() : std::string();
}

// An integer value is taken as it stands. Otherwise the text is parsed: "21" gives 21, while a
// code name such as "S" makes std::stoi throw and gives nothing, the same as a missing attribute.
std::optional<int> sdkLevel(const XmlDocument& document, const XmlElement& element, std::string_view name)
{
    const XmlAttribute* attribute = document.Attribute(element, name);
    if (!attribute)
        return std::nullopt;
    if (attribute->value.isInteger())
        return int(attribute->value.data);
    try {  // a code name or a number written as text
        return std::stoi(attribute->value.text);
    } catch (...) {
        return std::nullopt;
    }
}

bool isComponent(const std::string& name)
{
    return name == "activity" || name == "activity-alias" || name == "service" || name == "receiver"
        || name == "provider";
}

std::string dataText(const XmlDocument& document, const XmlElement& data)
{
    const std::string mime = attributeText(document, data, "mimeType");
    std::string text = attributeText(document, data, "scheme");
    const std::string host = attributeText(document, data, "host");
    if (!host.empty())
        text += "://" + host;
    for (const char* path : {"path", "pathPrefix", "pathPattern"})
        text += attributeText(document, data, path);
    if (!mime.empty())
        text += (text.empty() ? "" : " ") + mime;
    return text;
}

// The component or filter that element k stands in, found by walking up.
int enclosing(const XmlDocument& document, int k, bool (*is)(const std::string&))
{
    // Starts at the parent, so k itself is not considered. The binary XML reader gives each
    // element a parent of lower index, or -1, so the walk ends.
    for (int at = document.elements[size_t(k)].parent; at >= 0; at = document.elements[size_t(at)].parent) {
        if (is(document.elements[size_t(at)].name))
            return at;
    }
    return -1;
}

bool isFilter(const std::string& name) { return name == "intent-filter"; }

} // namespace

std::string ResolveClassName(const std::string& package, const std::string& name)
{
    // Kept empty, so that a missing name does not become the package name with a dot behind it.
    if (name.empty())
        return name;
    if (name[0] == '.')
        return package + name;
    if (name.find('.') == std::string::npos)
        return package + '.' + name;
    return name;
}

std::string ClassDescriptor(const std::string& className)
{
    // Only dots change, so the inner class "com.x.Y$Z" becomes "Lcom/x/Y$Z;".
    std::string descriptor = "L" + className + ";";
    std::replace(descriptor.begin(), descriptor.end(), '.', '/');
    return Utf8ToMutf8(descriptor);
}

ManifestFacts ReadManifestFacts(const XmlDocument& document, const XmlNaming& naming)
{
    ManifestFacts facts;
    facts.damage = document.damage;
    for (const XmlLine& line : XmlLines(document, naming))
        facts.xmlText += line.text + '\n';
    // Needs at least one element; ReadBinaryXml keeps to that by failing on a document without
    // any. An unexpected root name is only noted, and reading goes on.
    const XmlElement& root = document.elements.front();
    if (root.name != "manifest")
        facts.damage.push_back("the root element is <" + root.name + ">, not <manifest>");
    facts.package = attributeText(document, root, "package");
    facts.versionCode = attributeText(document, root, "versionCode");
    facts.versionName = attributeText(document, root, "versionName");
    std::vector<int> componentOf(document.elements.size(), -1);  // element index -> component index
    for (size_t k = 1; k < document.elements.size(); ++k) {
        const XmlElement& element = document.elements[k];
        // Depth 1 is a direct child of the root. A later uses-sdk overwrites both levels of an
        // earlier one.
        if (element.name == "uses-sdk" && element.depth == 1) {
            facts.minSdk = sdkLevel(document, element, "minSdkVersion");
            facts.targetSdk = sdkLevel(document, element, "targetSdkVersion");
        } else if ((element.name == "uses-permission" || element.name == "uses-permission-sdk-23")
                   && element.depth == 1) {
            facts.permissions.push_back(attributeText(document, element, "name"));
        } else if (element.name == "application" && element.depth == 1) {
            facts.applicationClass = ResolveClassName(facts.package, attributeText(document, element, "name"));
            const XmlAttribute* debuggable = document.Attribute(element, "debuggable");
            facts.debuggable = debuggable && debuggable->value.data != 0;
        } else if (isComponent(element.name) && element.depth == 2) {
            AppComponent component;
            component.kind = element.name;
            component.className = ResolveClassName(facts.package, attributeText(document, element, "name"));
            // Left unset when the attribute is missing, so that exported() can fall back on the
            // kind and the filters.
            if (const XmlAttribute* exported = document.Attribute(element, "exported"))
                component.exportedAttribute = exported->value.data != 0 || exported->value.text == "true";
            component.permission = attributeText(document, element, "permission");
            // The size before push_back is the index the component is about to get. With manifest
            // 0, application 1 and a first activity 2, componentOf[2] becomes 0.
            componentOf[k] = int(facts.components.size());
            facts.components.push_back(std::move(component));
        } else if (isFilter(element.name)) {
            const int owner = enclosing(document, int(k), isComponent);
            if (owner >= 0 && componentOf[size_t(owner)] >= 0)
                facts.components[size_t(componentOf[size_t(owner)])].filters.emplace_back();
        } else if (element.name == "action" || element.name == "category" || element.name == "data") {
            const int filter = enclosing(document, int(k), isFilter);
            const int owner = filter >= 0 ? enclosing(document, filter, isComponent) : -1;
            // A component at an unexpected depth was not recorded and still has -1, so what its
            // filters hold is dropped with it.
            if (owner < 0 || componentOf[size_t(owner)] < 0)
                continue;
            AppComponent& component = facts.components[size_t(componentOf[size_t(owner)])];
            if (component.filters.empty())
                continue;
            IntentFilter& current = component.filters.back();
            if (element.name == "action")
                current.actions.push_back(attributeText(document, element, "name"));
            else if (element.name == "category")
                current.categories.push_back(attributeText(document, element, "name"));
            else
                current.data.push_back(dataText(document, element));
        }
    }
    return facts;
}

} // namespace corvane
