/*
 * Saves a user's notes on an app as JSON and reads them back. Going out, ProjectText builds one
 * document from the Project's maps and WriteFileWhole puts it in place through a temporary file.
 * Coming in, ReadProjectRecords splits the text into records, and a Reader takes checked values
 * from them into a new Project, keeping the first error while it goes on. ParseProjectText looks
 * at that error before it returns, so callers get a whole project or none. Descriptors and member
 * names change encoding on the way, while given names and comments stay UTF-8.
 */
#include "session/ProjectFile.h"

#include "base/MappedFile.h"
#include "base/Utf.h"
#include "session/ProjectRecords.h"

#include <nettle/sha2.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace corvane {

namespace {

using nlohmann::json;

constexpr const char* kFormat = "corvane-project";

// Descriptors and names of the file are MUTF-8; JSON holds UTF-8.
std::string utf8(const std::string& mutf8) { return Mutf8ToUtf8(mutf8); }
// Needed on every key text read back: a key left in UTF-8 would not equal the file's own where the
// two encodings differ, as they do past U+FFFF.
std::string mutf8(const std::string& utf8Text) { return Utf8ToMutf8(utf8Text); }

json memberJson(const MemberKey& key)
{
    return json{{"class", utf8(key.owner)}, {"name", utf8(key.name)}, {"type", utf8(key.type)}};
}

// AnchorOf reads these same words, so a change here must be made there too, or saved anchors no
// longer load.
const char* anchorKindWord(Anchor::Kind kind)
{
    switch (kind) {
    case Anchor::Kind::ClassLine: return "class";
    case Anchor::Kind::Field: return "field";
    case Anchor::Kind::MethodHead: return "method";
    case Anchor::Kind::Code: return "code";
    }
    return "";
}

// Leaves out what the kind has no use for: no member for a class line, an address only for code.
// AnchorOf asks for the same parts by kind, so the gaps are no error there.
json anchorJson(const Anchor& at)
{
    json anchor{{"kind", anchorKindWord(at.kind)}, {"class", utf8(at.classDescriptor)}};
    if (at.kind != Anchor::Kind::ClassLine)
        anchor["member"] = memberJson(at.member);
    if (at.kind == Anchor::Kind::Code)
        anchor["address"] = at.address;
    return anchor;
}

// Reading: every value is checked for its kind before it is taken; the first
// thing wrong is named. Records are read once: their texts are moved out.
class Reader {
public:
    std::optional<std::string> error;

    // Moves the text out of the record, so a key can be read only once. A failure gives an empty
    // text and reading goes on, with the error kept for the caller to look at.
    std::string Text(ProjectRecord& record, std::string_view prefix, const char* key)
    {
        ProjectRecord::Value* value = find(record, prefix, key);
        if (!value || value->kind != ProjectRecord::Value::Kind::Text) {
            Fail(std::string("\"") + key + "\" is missing or not text");
            return {};
        }
        return std::move(value->text);
    }
    uint32_t Number(ProjectRecord& record, std::string_view prefix, const char* key)
    {
        const ProjectRecord::Value* value = find(record, prefix, key);
        // The range is checked before the cast below: 4294967296 is refused here, where the cast
        // would make it 0.
        if (!value || value->kind != ProjectRecord::Value::Kind::Number || value->number > UINT32_MAX) {
            Fail(std::string("\"") + key + "\" is missing or not a number");
            return 0;
        }
        return uint32_t(value->number);
    }
    // An absent key counts as an empty list and no error, while a key that holds something else
    // fails. The records come by reference so that their texts can be moved out.
    std::vector<ProjectRecord>& List(ProjectRecords& records, const char* key)
    {
        if (std::find(records.notLists.begin(), records.notLists.end(), key) != records.notLists.end()) {
            Fail(std::string("\"") + key + "\" is not a list");
            return none;
        }
        const auto found = records.lists.find(key);
        return found == records.lists.end() ? none : found->second;
    }
    MemberKey Member(ProjectRecord& record, std::string_view prefix)
    {
        MemberKey key;
        key.owner = mutf8(Text(record, prefix, "class"));
        key.name = mutf8(Text(record, prefix, "name"));
        key.type = mutf8(Text(record, prefix, "type"));
        return key;
    }
    Anchor AnchorOf(ProjectRecord& record, std::string_view prefix)
    {
        Anchor at;
        const std::string kind = Text(record, prefix, "kind");
        at.classDescriptor = mutf8(Text(record, prefix, "class"));
        if (kind == "class")
            at.kind = Anchor::Kind::ClassLine;
        else if (kind == "field" || kind == "method" || kind == "code")
            at.kind = kind == "field" ? Anchor::Kind::Field : kind == "method" ? Anchor::Kind::MethodHead
                                                                                : Anchor::Kind::Code;
        else
            Fail("an anchor's kind \"" + kind + "\" is none of class, field, method, code");
        // After an unknown kind at.kind is still ClassLine, so neither member nor address is asked
        // for. With the prefix "at." the member's name is looked up as "at.member.name".
        if (at.kind != Anchor::Kind::ClassLine)
            at.member = Member(record, std::string(prefix) + "member.");
        if (at.kind == Anchor::Kind::Code)
            at.address = Number(record, prefix, "address");
        return at;
    }
    void Fail(const std::string& what)
    {
        if (!error)
            error = what;
    }

private:
    std::vector<ProjectRecord> none;  // the list of a key that has none

    // The last value at prefix + key, as a document keeps the last of a key twice.
    static ProjectRecord::Value* find(ProjectRecord& record, std::string_view prefix, std::string_view key)
    {
        for (auto v = record.values.rbegin(); v != record.values.rend(); ++v) {
            // Compared in two parts to spare joining them: "app." and "sha256" match a path of 4 +
            // 6 = 10 characters.
            const std::string_view path = v->path;
            if (path.size() == prefix.size() + key.size() && path.substr(0, prefix.size()) == prefix
                && path.substr(prefix.size()) == key)
                return &*v;
        }
        return nullptr;
    }
};

// Files are written in key order: each entry goes in at the end of its map.
void readNames(Reader& read, ProjectRecords& records, Project& notes)
{
    for (ProjectRecord& entry : read.List(records, "classes")) {
        std::string name = read.Text(entry, "", "name");
        // The end is only a hint: keys in order go in without a search, others still land in their
        // right place but slower. A key given twice keeps its last name.
        notes.classNames.insert_or_assign(notes.classNames.end(), mutf8(read.Text(entry, "", "class")),
                                          std::move(name));
    }
    for (ProjectRecord& entry : read.List(records, "methods")) {
        // The given name is under "newName" because Member reads "name" as the name in the file.
        std::string name = read.Text(entry, "", "newName");
        notes.methodNames.insert_or_assign(notes.methodNames.end(), read.Member(entry, ""), std::move(name));
    }
    for (ProjectRecord& entry : read.List(records, "fields")) {
        std::string name = read.Text(entry, "", "newName");
        notes.fieldNames.insert_or_assign(notes.fieldNames.end(), read.Member(entry, ""), std::move(name));
    }
    for (ProjectRecord& entry : read.List(records, "parameters")) {
        std::string name = read.Text(entry, "", "newName");
        MemberKey method = read.Member(entry, "");
        const uint32_t index = read.Number(entry, "", "index");
        notes.parameterNames[{std::move(method), index}] = std::move(name);
    }
    for (ProjectRecord& entry : read.List(records, "locals")) {
        std::string name = read.Text(entry, "", "newName");
        MemberKey method = read.Member(entry, "");
        const uint32_t reg = read.Number(entry, "", "register");
        const uint32_t start = read.Number(entry, "", "start");
        notes.localNames[{std::move(method), reg, start}] = std::move(name);
    }
}

void readNotes(Reader& read, ProjectRecords& records, Project& notes)
{
    for (ProjectRecord& entry : read.List(records, "comments")) {
        std::string text = read.Text(entry, "", "text");
        // A comment holds its anchor under "at." beside the text; a bookmark is itself the anchor,
        // so its parts have no prefix.
        notes.comments[read.AnchorOf(entry, "at.")] = std::move(text);
    }
    for (ProjectRecord& entry : read.List(records, "bookmarks"))
        notes.bookmarks.insert(read.AnchorOf(entry, ""));
}

json namesJson(const Project& notes)
{
    json root;
    // Made an array at once, so that a project without renamed classes writes [] and not null.
    json& classes = root["classes"] = json::array();
    for (const auto& [descriptor, name] : notes.classNames)
        classes.push_back({{"class", utf8(descriptor)}, {"name", name}});
    const auto renamed = [](const MemberKey& key, const std::string& name) {
        json entry = memberJson(key);
        entry["newName"] = name;
        return entry;
    };
    json& methods = root["methods"] = json::array();
    for (const auto& [key, name] : notes.methodNames)
        methods.push_back(renamed(key, name));
    json& fields = root["fields"] = json::array();
    for (const auto& [key, name] : notes.fieldNames)
        fields.push_back(renamed(key, name));
    json& parameters = root["parameters"] = json::array();
    for (const auto& [key, name] : notes.parameterNames) {
        json entry = memberJson(key.method);
        entry["index"] = key.index;
        entry["newName"] = name;
        parameters.push_back(std::move(entry));
    }
    json& locals = root["locals"] = json::array();
    for (const auto& [key, name] : notes.localNames) {
        json entry = memberJson(key.method);
        entry["register"] = key.reg;
        entry["start"] = key.start;
        entry["newName"] = name;
        locals.push_back(std::move(entry));
    }
    return root;
}

bool isHexDigest(const std::string& text)
{
    // Lowercase only, as Sha256Hex writes it; a digest in capitals is refused.
    return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

} // namespace

std::string ProjectPathBeside(const std::string& appPath)
{
    return appPath + ".corvane";
}

std::string ProjectText(const ProjectFile& project)
{
    json root = namesJson(project.notes);
    root["format"] = kFormat;
    root["version"] = kProjectVersion;
    root["app"] = {{"sha256", project.app.sha256}, {"file", project.app.file}};
    json& comments = root["comments"] = json::array();
    for (const auto& [at, text] : project.notes.comments)
        comments.push_back({{"at", anchorJson(at)}, {"text", text}});
    json& bookmarks = root["bookmarks"] = json::array();
    for (const Anchor& at : project.notes.bookmarks)
        bookmarks.push_back(anchorJson(at));
    // The replace handler puts U+FFFD for bytes that are not UTF-8, where dump would otherwise
    // throw and nothing could be saved.
    return root.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

Expected<ProjectFile> ParseProjectText(std::string_view text)
{
    std::optional<ProjectRecords> records = ReadProjectRecords(text);
    if (!records)
        return Error{"it is not JSON"};
    Reader read;
    // Format first, then version, then the rest, so that a foreign file or one of another version
    // is named as such and not by some key it lacks.
    if (read.Text(records->top, "", "format") != kFormat)
        return Error{"it is no Corvane project"};
    const uint32_t version = read.Number(records->top, "", "version");
    // Number gives 0 when it fails, so the error is looked at before the version is compared.
    if (read.error)
        return Error{*read.error};
    if (version != uint32_t(kProjectVersion))
        return Error{"its version " + std::to_string(version) + " is not this program's ("
                     + std::to_string(kProjectVersion) + ")"};
    ProjectFile project;
    project.app.sha256 = read.Text(records->top, "app.", "sha256");
    project.app.file = read.Text(records->top, "app.", "file");
    readNames(read, *records, project.notes);
    readNotes(read, *records, project.notes);
    // One check serves all the reads since the last: failed ones leave empty values in project,
    // which is dropped here.
    if (read.error)
        return Error{*read.error};
    if (!isHexDigest(project.app.sha256))
        return Error{"it names its app by no SHA-256"};
    return project;
}

Expected<ProjectFile> ReadProjectFile(const std::string& path)
{
    const Expected<MappedFile> file = MappedFile::Open(path);
    if (!file)
        return Error{path + " cannot be read: " + file.error()};
    Expected<ProjectFile> project = ParseProjectText(AsText(file->bytes()));
    if (!project)
        return Error{path + " is not a project this program can read: " + project.error()};
    return project;
}

Expected<void> WriteProjectFile(const std::string& path, const ProjectFile& project)
{
    return WriteFileWhole(path, ProjectText(project), Durability::Synced);
}

// Either path gets the whole text or it keeps what it had. The temporary lies in the same
// directory because rename replaces a file in one step only within one file system.
Expected<void> WriteFileWhole(const std::string& path, const std::string& text, Durability durability)
{
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return Error{"cannot write beside " + path + ": " + std::strerror(errno)};
    size_t written = 0;
    // write may take fewer bytes than asked, so the loop goes on from where it stopped; a call
    // broken off by a signal is tried again.
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += size_t(n);
    }
    // The sync comes before the rename, so that after a crash the name does not stand for text
    // that had not reached the disk.
    const bool whole = written == text.size() && (durability == Durability::Unsynced || ::fsync(fd) == 0);
    // Kept out of the condition below, so the descriptor is closed even when writing failed;
    // rename is then reached only with the whole text written and the file closed.
    const bool closed = ::close(fd) == 0;
    if (!whole || !closed || ::rename(temporary.c_str(), path.c_str()) != 0) {
        // Taken before unlink, which may set errno itself.
        const std::string why = std::strerror(errno);
        ::unlink(temporary.c_str());
        return Error{"cannot write " + path + ": " + why};
    }
    return {};
}

std::string Sha256Hex(const uint8_t* data, size_t size)
{
    sha256_ctx hash;
    sha256_init(&hash);
    sha256_update(&hash, size, data);
    uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&hash, sizeof digest, digest);
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const uint8_t byte : digest) {
        // High half first: 0xA7 adds "a7", and 32 bytes give 64 digits, the length isHexDigest
        // asks for.
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0xF];
    }
    return hex;
}

} // namespace corvane
