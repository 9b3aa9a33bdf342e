#include "session/ProjectFile.h"

#include "base/MappedFile.h"
#include "base/Utf.h"

#include <nettle/sha2.h>
#include <nlohmann/json.hpp>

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
std::string mutf8(const std::string& utf8Text) { return Utf8ToMutf8(utf8Text); }

json memberJson(const MemberKey& key)
{
    return json{{"class", utf8(key.owner)}, {"name", utf8(key.name)}, {"type", utf8(key.type)}};
}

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

json anchorJson(const Anchor& at)
{
    json anchor{{"kind", anchorKindWord(at.kind)}, {"class", utf8(at.classDescriptor)}};
    if (at.kind != Anchor::Kind::ClassLine)
        anchor["member"] = memberJson(at.member);
    if (at.kind == Anchor::Kind::Code)
        anchor["address"] = at.address;
    return anchor;
}

// Reading: every value is checked for its type before it is taken, so that
// no file makes the reader throw; the first thing wrong is named.
class Reader {
public:
    std::optional<std::string> error;

    std::string Text(const json& object, const char* key)
    {
        const auto found = object.is_object() ? object.find(key) : object.end();
        if (!object.is_object() || found == object.end() || !found->is_string()) {
            Fail(std::string("\"") + key + "\" is missing or not text");
            return {};
        }
        return found->get<std::string>();
    }
    uint32_t Number(const json& object, const char* key)
    {
        const auto found = object.is_object() ? object.find(key) : object.end();
        if (!object.is_object() || found == object.end() || !found->is_number_unsigned()
            || found->get<uint64_t>() > UINT32_MAX) {
            Fail(std::string("\"") + key + "\" is missing or not a number");
            return 0;
        }
        return found->get<uint32_t>();
    }
    const json& List(const json& object, const char* key)
    {
        static const json kEmpty = json::array();
        const auto found = object.find(key);
        if (found == object.end())
            return kEmpty;
        if (!found->is_array()) {
            Fail(std::string("\"") + key + "\" is not a list");
            return kEmpty;
        }
        return *found;
    }
    MemberKey Member(const json& object)
    {
        return {mutf8(Text(object, "class")), mutf8(Text(object, "name")), mutf8(Text(object, "type"))};
    }
    Anchor AnchorOf(const json& object)
    {
        Anchor at;
        const std::string kind = Text(object, "kind");
        at.classDescriptor = mutf8(Text(object, "class"));
        if (kind == "class")
            at.kind = Anchor::Kind::ClassLine;
        else if (kind == "field" || kind == "method" || kind == "code")
            at.kind = kind == "field" ? Anchor::Kind::Field : kind == "method" ? Anchor::Kind::MethodHead
                                                                                : Anchor::Kind::Code;
        else
            Fail("an anchor's kind \"" + kind + "\" is none of class, field, method, code");
        if (at.kind != Anchor::Kind::ClassLine)
            at.member = Member(object.is_object() && object.contains("member") ? object["member"] : json());
        if (at.kind == Anchor::Kind::Code)
            at.address = Number(object, "address");
        return at;
    }
    void Fail(const std::string& what)
    {
        if (!error)
            error = what;
    }
};

void readNames(Reader& read, const json& root, Project& notes)
{
    for (const json& entry : read.List(root, "classes"))
        notes.classNames[mutf8(read.Text(entry, "class"))] = read.Text(entry, "name");
    for (const json& entry : read.List(root, "methods"))
        notes.methodNames[read.Member(entry)] = read.Text(entry, "newName");
    for (const json& entry : read.List(root, "fields"))
        notes.fieldNames[read.Member(entry)] = read.Text(entry, "newName");
    for (const json& entry : read.List(root, "parameters"))
        notes.parameterNames[{read.Member(entry), read.Number(entry, "index")}] = read.Text(entry, "newName");
    for (const json& entry : read.List(root, "locals"))
        notes.localNames[{read.Member(entry), read.Number(entry, "register"), read.Number(entry, "start")}] =
            read.Text(entry, "newName");
}

void readNotes(Reader& read, const json& root, Project& notes)
{
    for (const json& entry : read.List(root, "comments"))
        notes.comments[read.AnchorOf(entry.is_object() && entry.contains("at") ? entry["at"] : json())] =
            read.Text(entry, "text");
    for (const json& entry : read.List(root, "bookmarks"))
        notes.bookmarks.insert(read.AnchorOf(entry));
}

json namesJson(const Project& notes)
{
    json root;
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
    return root.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

Expected<ProjectFile> ParseProjectText(std::string_view text)
{
    const json root = json::parse(text.begin(), text.end(), nullptr, false);
    if (root.is_discarded() || !root.is_object())
        return Error{"it is not JSON"};
    Reader read;
    if (read.Text(root, "format") != kFormat)
        return Error{"it is no Corvane project"};
    const uint32_t version = read.Number(root, "version");
    if (read.error)
        return Error{*read.error};
    if (version != uint32_t(kProjectVersion))
        return Error{"its version " + std::to_string(version) + " is not this program's ("
                     + std::to_string(kProjectVersion) + ")"};
    ProjectFile project;
    const json app = root.contains("app") ? root["app"] : json();
    project.app = {read.Text(app, "sha256"), read.Text(app, "file")};
    readNames(read, root, project.notes);
    readNotes(read, root, project.notes);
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
    const std::string text = ProjectText(project);
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return Error{"cannot write beside " + path + ": " + std::strerror(errno)};
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += size_t(n);
    }
    const bool whole = written == text.size() && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!whole || !closed || ::rename(temporary.c_str(), path.c_str()) != 0) {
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
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0xF];
    }
    return hex;
}

} // namespace corvane
