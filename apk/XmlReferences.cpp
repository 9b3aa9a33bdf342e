#include "apk/XmlReferences.h"

#include "apk/AppResources.h"

#include <algorithm>
#include <string>
#include <tuple>

namespace corvane {

namespace {

constexpr size_t kMostLines = 4'000'000;

} // namespace

XmlReferenceIndex XmlReferenceIndex::Build(const AppFile& app)
{
    XmlReferenceIndex index;
    const XmlNaming plainNaming;  // the text is not kept, only which line names what
    size_t linesRead = 0;
    for (const std::string& path : CompiledXmlFiles(app)) {
        // Each file is bounded; the app's files together are too, so that
        // thousands of well-compressed ones cannot take time and memory without end.
        if (linesRead > kMostLines) {
            index.unreadableFiles.push_back(path + ": not indexed, the app's XML files hold more than "
                                            + std::to_string(kMostLines) + " lines");
            continue;
        }
        const Expected<XmlDocument> document = ReadXmlDocument(app, path);
        if (!document) {
            index.unreadableFiles.push_back(document.error());
            continue;
        }
        const uint32_t file = uint32_t(index.paths.size());
        index.paths.push_back(path);
        const std::vector<XmlLine> lines = XmlLines(*document, plainNaming);
        linesRead += lines.size();
        for (uint32_t line = 0; line < lines.size(); ++line) {
            for (const uint32_t id : lines[line].references)
                index.references.push_back({id, file, line});
        }
    }
    const auto key = [](const Reference& r) { return std::tie(r.id, r.file, r.line); };
    std::sort(index.references.begin(), index.references.end(),
              [&](const Reference& a, const Reference& b) { return key(a) < key(b); });
    // A line that names one resource twice (an attribute of the app set to itself) is one use.
    index.references.erase(std::unique(index.references.begin(), index.references.end(),
                                       [&](const Reference& a, const Reference& b) { return key(a) == key(b); }),
                           index.references.end());
    return index;
}

std::vector<XmlUse> XmlReferenceIndex::UsesOf(uint32_t id) const
{
    std::vector<XmlUse> uses;
    auto it = std::lower_bound(references.begin(), references.end(), id,
                               [](const Reference& r, uint32_t wanted) { return r.id < wanted; });
    for (; it != references.end() && it->id == id; ++it)
        uses.push_back({paths[it->file], it->line});
    return uses;
}

} // namespace corvane
