// A project file's JSON as flat records: the values of its top object (and of
// objects within it) by their dotted path ("format", "app.sha256"), and for
// each list of the top object the records of its entries ("class",
// "at.member.name"). Read in one pass, with no document built: a project of
// tens of thousands of names is read while the app opens.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

struct ProjectRecord {
    struct Value {
        std::string path;  // dotted, from the record's object
        enum class Kind : uint8_t { Text, Number, Other } kind = Kind::Other;
        std::string text;
        uint64_t number = 0;  // a whole number of 0 or more
    };
    std::vector<Value> values;

    // The value at path; the last one when the object held its key twice.
    const Value* Find(std::string_view path) const;
};

struct ProjectRecords {
    ProjectRecord top;
    std::map<std::string, std::vector<ProjectRecord>> lists;  // by the top object's key
    std::vector<std::string> notLists;  // keys of the top object whose value is no list
};

// nullopt when the text is no JSON, or its top value no object.
std::optional<ProjectRecords> ReadProjectRecords(std::string_view text);

} // namespace corvane
