/*
 * Turns a decoded XML document into lines of text, each with the resource ids it names. The
 * elements come as a flat list in document order; LineWriter walks it once and keeps a stack of
 * open elements to know which end tags are due. Each start tag, attribute, namespace and end tag
 * gets a line of its own whatever the naming returns, so line numbers agree between two namings of
 * one document.
 */
#include "apk/XmlText.h"

#include "base/TextFormat.h"

namespace corvane {

namespace {

void appendEscaped(std::string& out, const std::string& text)
{
    for (const char c : PrintableText(text)) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
}

// Holds references to the document and the naming, which must outlive it. Write moves the lines
// out, so a writer serves for one call.
class LineWriter {
public:
    LineWriter(const XmlDocument& document, const XmlNaming& naming) : doc(document), naming(naming) {}

    std::vector<XmlLine> Write()
    {
        lines.push_back({"<?xml version=\"1.0\" encoding=\"utf-8\"?>", {}});
        const std::vector<XmlElement>& elements = doc.elements;
        for (size_t k = 0; k < elements.size(); ++k) {
            // Ends what the new element is not inside. For depths 0, 1, 2, 1 the fourth element
            // first closes the second; the third had no children and was not opened, and the root
            // stays open.
            CloseDownTo(elements[k].depth);
            // A look at the next element is enough, because in document order a first child
            // directly follows its parent.
            const bool hasChildren = k + 1 < elements.size() && elements[k + 1].parent == int(k);
            Element(elements[k], k == 0, hasChildren);
            if (hasChildren)
                open.push_back(k);
        }
        CloseDownTo(0);
        return std::move(lines);
    }

private:
    void CloseDownTo(int depth)
    {
        while (!open.empty() && doc.elements[open.back()].depth >= depth) {
            const XmlElement& element = doc.elements[open.back()];
            XmlLine& line = lines.emplace_back();
            AppendIndent(line.text, element.depth);
            line.text += "</";
            appendEscaped(line.text, element.name);
            line.text += '>';
            open.pop_back();
        }
    }

    void Element(const XmlElement& element, bool first, bool hasChildren)
    {
        // This reference holds only until another line is added, as the vector may move its
        // contents; the tag's name is therefore finished before the attributes.
        XmlLine& start = lines.emplace_back();
        AppendIndent(start.text, element.depth);
        start.text += '<';
        appendEscaped(start.text, element.name);
        // The document's namespaces are kept in one list, not by element, so they are all declared
        // on the first element.
        if (first) {
            for (const auto& [prefix, uri] : doc.namespaces)
                AttributeLine(element.depth, "xmlns:" + prefix, uri);
        }
        for (const XmlAttribute& attribute : element.attributes) {
            XmlLine& line = AttributeLine(element.depth, QualifiedName(attribute), naming.ValueText(attribute.value));
            // A line can name two resources, the attribute itself and the one its value refers to.
            // Both are recorded, even when they are the same id.
            if (attribute.resourceId != 0)
                line.references.push_back(attribute.resourceId);
            if (attribute.value.namesResource())
                line.references.push_back(attribute.value.data);
        }
        // The tag ends on the last line written: the last attribute's, or the start tag's own if
        // there was none.
        lines.back().text += hasChildren ? ">" : " />";
    }

    XmlLine& AttributeLine(int depth, const std::string& name, const std::string& value)
    {
        XmlLine& line = lines.emplace_back();
        AppendIndent(line.text, depth + 1);
        appendEscaped(line.text, name);
        line.text += "=\"";
        appendEscaped(line.text, value);
        line.text += '"';
        return line;
    }

    // The first prefix declared for the attribute's namespace is used. Without one, Android's
    // namespace still gets "android:", and another namespace leaves the name bare.
    std::string QualifiedName(const XmlAttribute& attribute) const
    {
        std::string name = naming.AttributeName(attribute);
        if (attribute.namespaceUri.empty())
            return name;
        for (const auto& [prefix, uri] : doc.namespaces) {
            if (uri == attribute.namespaceUri)
                return prefix + ':' + name;
        }
        return attribute.namespaceUri == kAndroidNamespace ? "android:" + name : name;
    }

    const XmlDocument& doc;
    const XmlNaming& naming;
    std::vector<XmlLine> lines;
    std::vector<size_t> open;
};

} // namespace

std::vector<XmlLine> XmlLines(const XmlDocument& document, const XmlNaming& naming)
{
    return LineWriter(document, naming).Write();
}

} // namespace corvane
