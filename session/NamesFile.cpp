/*
 * Turns a file of names into a Project for the open app, choosing the reader by the first
 * character that is not blank: '{' means project JSON, anything else goes to ImportMapping. Both
 * ways end in a NamesFromFile whose warnings tell what did not fit, while unreadable text or
 * clashing names give an Error and no names at all.
 */
#include "session/NamesFile.h"

#include "base/MappedFile.h"

#include "session/AppSession.h"
#include "session/Mapping.h"
#include "session/ProjectFile.h"
#include "session/Renaming.h"


namespace corvane {

namespace {

NamesFromFile fromMapping(const MappingImport& mapping)
{
    NamesFromFile names{mapping.names, {}};
    if (mapping.unparsedLines > 0 || mapping.missingNames > 0)
        names.warnings.push_back(std::to_string(mapping.unparsedLines) + " lines of the mapping not read, "
                                 + std::to_string(mapping.missingNames) + " of its names not in this app");
    for (const std::string& problem : mapping.firstProblems)
        names.warnings.push_back(problem);
    return names;
}

} // namespace

Expected<NamesFromFile> ReadNamesFile(const AppSession& app, const std::string& path)
{
    const Expected<MappedFile> file = MappedFile::Open(path);
    if (!file)
        return Error{path + " cannot be read: " + file.error()};
    const std::string_view text = AsText(file->bytes());
    const size_t first = text.find_first_not_of(" \t\r\n");
    // A file of nothing but blanks finds no character and is read as a mapping.
    if (first == std::string::npos || text[first] != '{') {
        Expected<MappingImport> mapping = ImportMapping(app, text);
        if (!mapping)
            return Error{path + ": " + mapping.error()};
        return fromMapping(*mapping);
    }
    Expected<ProjectFile> project = ParseProjectText(text);
    if (!project)
        return Error{path + " is not a project this program can read: " + project.error()};
    NamesFromFile names{project->notes, {}};
    // Another hash only warns, since the notes are keyed by descriptor and can still match in
    // another release of the app.
    if (project->app.sha256 != app.sha256())
        names.warnings.push_back(path + " was written for another file (" + project->app.file
                                 + "); what still matches is applied");
    // Asked only for a project; ImportMapping itself refuses a mapping whose names clash.
    if (std::optional<std::string> clash = NameClash(app, names.project))
        return Error{path + ": its names cannot stand together here: " + *clash};
    return names;
}

} // namespace corvane
