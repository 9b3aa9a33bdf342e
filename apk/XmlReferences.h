// Where an app's compiled XML files name its resources: for a resource id,
// each file and line that names it, as the file's text (XmlLines) stands,
// so that a line found here is the line a viewer of that text shows. Every
// compiled XML file is decoded once, when the index is made.
#pragma once

#include "app/AppFile.h"

#include <cstdint>
#include <string>
#include <vector>

namespace corvane {

// A line of a compiled XML file's text, counted from 0 (the XML declaration).
struct XmlUse {
    std::string path;
    uint32_t line = 0;
    bool operator==(const XmlUse& other) const { return path == other.path && line == other.line; }
};

class XmlReferenceIndex {
public:
    XmlReferenceIndex() = default;
    // Every compiled XML file of the app; one that cannot be read is left
    // out and said in unreadable().
    static XmlReferenceIndex Build(const AppFile& app);

    // The lines that name id, as an attribute or as a value, each once, in
    // archive order of their files and then by line.
    std::vector<XmlUse> UsesOf(uint32_t id) const;
    const std::vector<std::string>& unreadable() const { return unreadableFiles; }

private:
    struct Reference {
        uint32_t id;
        uint32_t file;  // in paths
        uint32_t line;
    };
    std::vector<std::string> paths;
    std::vector<Reference> references;  // by id, then file and line
    std::vector<std::string> unreadableFiles;
};

} // namespace corvane
