/*
 * Turns JSON text into flat records as the parser's events arrive, without building a document. A
 * stack of frames tells which record a value belongs to and how its path begins, and an opened or
 * closed container pushes or pops one frame. A key arrives before its value, so the last key read
 * is held until that value needs it. The records are handed out only when the whole text has
 * parsed and its top value is an object, so a text damaged near its end yields nothing.
 */
#include "session/ProjectRecords.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace corvane {

const ProjectRecord::Value* ProjectRecord::Find(std::string_view path) const
{
    // Searching from the back makes the later of two equal paths win. The pointer returned points
    // into values, so it must not be kept while values grows.
    const auto found = std::find_if(values.rbegin(), values.rend(), [&](const Value& v) { return v.path == path; });
    return found == values.rend() ? nullptr : &*found;
}

namespace {

using json = nlohmann::json;

// Follows the parser's events: which container each value lies in, and so
// which record (the top one, or a list's last entry) it belongs to, under
// which dotted path.
class RecordsReader : public nlohmann::json_sax<json> {
public:
    ProjectRecords records;
    bool topIsObject = false;

    bool null() override { return Scalar(ProjectRecord::Value::Kind::Other, {}, 0); }
    bool boolean(bool) override { return Scalar(ProjectRecord::Value::Kind::Other, {}, 0); }
    bool number_integer(number_integer_t n) override
    {
        // A negative number is kept as Other: cast to uint64_t, -1 would read as
        // 18446744073709551615.
        return n >= 0 ? Scalar(ProjectRecord::Value::Kind::Number, {}, uint64_t(n))
                      : Scalar(ProjectRecord::Value::Kind::Other, {}, 0);
    }
    bool number_unsigned(number_unsigned_t n) override { return Scalar(ProjectRecord::Value::Kind::Number, {}, n); }
    bool number_float(number_float_t, const string_t&) override
    {
        return Scalar(ProjectRecord::Value::Kind::Other, {}, 0);
    }
    bool string(string_t& text) override { return Scalar(ProjectRecord::Value::Kind::Text, std::move(text), 0); }
    bool binary(binary_t&) override { return Scalar(ProjectRecord::Value::Kind::Other, {}, 0); }
    bool key(string_t& name) override
    {
        pendingKey = std::move(name);
        return true;
    }
    bool start_object(std::size_t) override { return Open(true); }
    bool start_array(std::size_t) override { return Open(false); }
    bool end_object() override { return Close(); }
    bool end_array() override { return Close(); }
    // Returning false ends the parse, and sax_parse then reports failure.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    enum class Role : uint8_t { Top, List, Entry, Ignored };
    struct Frame {
        Role role;
        std::string prefix;  // the dotted path of this object within its record
    };

    ProjectRecord* record()
    {
        // Called only under a Top or Entry frame. An Entry frame is pushed after its record has
        // been added to the list, so back() has something to return.
        return frames.back().role == Role::Top ? &records.top : &currentList->back();
    }
    std::string path() const { return frames.back().prefix + pendingKey; }
    // Depth decides here, not role: an object inside the top one is also Top, but its keys name no
    // lists.
    bool atTop() const { return frames.size() == 1; }

    // A value of the top object under a key that names a list elsewhere is
    // then no list; the last of a key twice counts.
    void NotAList()
    {
        // This may leave currentList pointing at an erased list. That does no harm, as it is read
        // only under a List or Entry frame, and a new list sets it first.
        records.lists.erase(pendingKey);
        records.notLists.push_back(pendingKey);
    }

    bool Scalar(ProjectRecord::Value::Kind kind, std::string text, uint64_t number)
    {
        if (frames.empty())
            return false;  // the text is one value alone, no object
        switch (frames.back().role) {
        case Role::Top:
        case Role::Entry:
            if (atTop())
                NotAList();
            record()->values.push_back({path(), kind, std::move(text), number});
            break;
        case Role::List: currentList->emplace_back(); break;  // an entry that is no object holds nothing
        case Role::Ignored: break;
        }
        return true;
    }

    bool Open(bool object)
    {
        if (frames.empty()) {
            // A top array gets an Ignored frame, so its contents are skipped while the syntax is
            // still checked to the end.
            topIsObject = object;
            frames.push_back({object ? Role::Top : Role::Ignored, {}});
            return true;
        }
        switch (frames.back().role) {
        case Role::Top:
        case Role::Entry:
            if (atTop() && !object) {
                records.notLists.erase(std::remove(records.notLists.begin(), records.notLists.end(), pendingKey),
                                       records.notLists.end());
                // A list under a key seen before starts empty again. The pointer stays good while
                // other keys are added, because a std::map does not move its elements.
                currentList = &(records.lists[pendingKey] = {});
                frames.push_back({Role::List, {}});
                return true;
            }
            if (atTop())
                NotAList();
            // An inner array leaves one Other value, so its key can be found though its contents
            // are skipped. An inner object leaves no value of its own, just those of its members.
            if (!object)
                record()->values.push_back({path(), ProjectRecord::Value::Kind::Other, {}, 0});
            // The role is inherited, so members of an inner object land in the same record. In an
            // entry, "at" gives the prefix "at.", "member" within it "at.member.", and the key
            // "name" then the path "at.member.name".
            frames.push_back({object ? frames.back().role : Role::Ignored, object ? path() + "." : std::string()});
            return true;
        case Role::List:
            // An array as an entry still adds an empty record, so that a record's index is its
            // entry's place in the list.
            currentList->emplace_back();
            frames.push_back({object ? Role::Entry : Role::Ignored, {}});
            return true;
        case Role::Ignored: frames.push_back({Role::Ignored, {}}); return true;
        }
        return true;
    }

    bool Close()
    {
        if (!frames.empty())
            frames.pop_back();
        return true;
    }

    std::vector<Frame> frames;
    std::string pendingKey;
    std::vector<ProjectRecord>* currentList = nullptr;
};

} // namespace

std::optional<ProjectRecords> ReadProjectRecords(std::string_view text)
{
    RecordsReader reader;
    // The parse is strict by default: text left over after the top value, as in "{} x", makes it
    // fail.
    if (!json::sax_parse(text.begin(), text.end(), &reader) || !reader.topIsObject)
        return std::nullopt;
    return std::move(reader.records);
}

} // namespace corvane
