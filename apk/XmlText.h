// A binary XML document as text to read: one element per line, indented
// by depth, each attribute on a line of its own below its element, so that
// a line names at most one value. Each line carries the resources it names,
// for finding where a resource is used.
#pragma once

#include "apk/BinaryXml.h"

#include <cstdint>
#include <string>
#include <vector>

namespace corvane {

// How the lines name attributes and values; the app's resource table names
// them better than the file alone does.
class XmlNaming {
public:
    virtual ~XmlNaming() = default;
    virtual std::string AttributeName(const XmlAttribute& attribute) const { return attribute.name; }
    virtual std::string ValueText(const XmlValue& value) const { return value.Shown(); }
};

// One line of text and the ids of the resources on it: the attribute's own
// (an app's attributes are resources too) and the one its value refers to.
struct XmlLine {
    std::string text;
    std::vector<uint32_t> references;
};

// The first line is the XML declaration; namespaces are declared on the
// first element.
std::vector<XmlLine> XmlLines(const XmlDocument& document, const XmlNaming& naming);

} // namespace corvane
