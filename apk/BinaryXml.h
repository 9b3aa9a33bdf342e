// apk/: what an app says about itself besides its code: the binary
// AndroidManifest.xml, the certificates it is signed with, what it ships and
// where its code's weight lies.
//
// Android's binary XML, as aapt writes it into an APK: a string pool, a map
// from attribute names to resource ids, and start and end chunks for
// namespaces and elements. Read as leniently as Android reads it (sizes are
// clamped to the file, unknown chunks skipped), and as carefully as any
// input of this program: every offset is checked and what cannot be read is
// named, never followed.
#pragma once

#include "apk/ResourceValue.h"
#include "base/ByteReader.h"
#include "base/Expected.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// A typed value of an attribute.
using XmlValue = ResourceValue;

struct XmlAttribute {
    std::string namespaceUri;
    std::string name;         // for an attribute of Android's own, its known name even where the file hides it
    uint32_t resourceId = 0;  // from the resource map; 0 when the name has none
    XmlValue value;
};

struct XmlElement {
    std::string name;
    int parent = -1;  // the enclosing element, in document order
    int depth = 0;
    uint32_t line = 0;
    std::vector<XmlAttribute> attributes;
};

inline constexpr std::string_view kAndroidNamespace = "http://schemas.android.com/apk/res/android";

struct XmlDocument {
    std::vector<XmlElement> elements;  // in document order
    std::vector<std::pair<std::string, std::string>> namespaces;  // prefix, URI
    std::vector<std::string> damage;   // what could not be read, and where

    // The attribute of Android's namespace (or of none) with this name.
    const XmlAttribute* Attribute(const XmlElement& element, std::string_view name) const;
    // The document as XML text, its values as Shown() gives them (XmlLines
    // says how it is laid out).
    std::string Text() const;
};

// The document in bytes; an error when they are no binary XML at all.
Expected<XmlDocument> ReadBinaryXml(ByteView bytes);

} // namespace corvane
