// The facts of an app's AndroidManifest.xml that tell what the app is: its
// package and versions, what it asks permission for, its components and
// their intent filters, its application class.
#pragma once

#include "apk/BinaryXml.h"
#include "apk/XmlText.h"

#include <optional>
#include <string>
#include <vector>

namespace corvane {

struct IntentFilter {
    std::vector<std::string> actions;
    std::vector<std::string> categories;
    std::vector<std::string> data;  // "scheme://host/path" or a MIME type
};

struct AppComponent {
    std::string kind;       // activity, activity-alias, service, receiver, provider
    std::string className;  // the full class name, as Android resolves a relative one
    std::optional<bool> exportedAttribute;
    std::string permission;
    std::vector<IntentFilter> filters;

    // What Android assumes without the attribute: a component with an intent
    // filter is reachable from other apps; a provider is not.
    bool exported() const { return exportedAttribute.value_or(kind != "provider" && !filters.empty()); }
};

struct ManifestFacts {
    std::string package;
    std::string versionCode;  // empty when the manifest has none
    std::string versionName;
    std::optional<int> minSdk;
    std::optional<int> targetSdk;
    std::vector<std::string> permissions;  // uses-permission and uses-permission-sdk-23, in file order
    std::string applicationClass;          // empty for Android's own Application
    bool debuggable = false;
    std::vector<AppComponent> components;  // in file order
    std::string xmlText;                   // the whole manifest as readable XML
    std::vector<std::string> damage;       // what of the manifest could not be read
};

// The facts of a manifest read from its binary XML.
ManifestFacts ReadManifestFacts(const XmlDocument& document, const XmlNaming& naming = XmlNaming());

// A component's class name as Android resolves it against the package:
// ".Main" and "Main" both name "<package>.Main".
std::string ResolveClassName(const std::string& package, const std::string& name);
// The DEX descriptor of a class the manifest names: "com.x.Y" is "Lcom/x/Y;",
// in the MUTF-8 that DEX files write their strings in.
std::string ClassDescriptor(const std::string& className);

} // namespace corvane
