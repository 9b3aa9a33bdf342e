// The ids of one DEX file by what they are across files: a type by its
// descriptor, a method or a field by its class, name and type. Made once per
// file, for answering many such questions at once (a project of thousands of
// names, a mapping file).
#pragma once

#include "dex/DexModel.h"
#include "dex/References.h"
#include "session/Project.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace corvane {

// The key of a method or field id of model; nothing for a damaged id or
// another kind of target.
std::optional<MemberKey> MemberKeyOf(const DexModel& model, Target target);

// Its tables are made at their first use: one thread asks it at a time.
class DexLookup {
public:
    explicit DexLookup(const DexModel& model);

    std::optional<uint32_t> Type(const std::string& descriptor) const;
    std::optional<uint32_t> Method(const MemberKey& key) const;
    std::optional<uint32_t> Field(const MemberKey& key) const;
    // The key of method id method (field id field); nothing for a damaged id.
    std::optional<MemberKey> MethodKey(uint32_t method) const;
    std::optional<MemberKey> FieldKey(uint32_t field) const;

private:
    static std::string Joined(const MemberKey& key);
    // Types by descriptor, viewing the file's own strings.
    const std::unordered_map<std::string_view, uint32_t>& Types() const;
    const std::unordered_map<std::string, uint32_t>& Methods() const;
    const std::unordered_map<std::string, uint32_t>& Fields() const;

    const DexModel& model;
    mutable std::optional<std::unordered_map<std::string_view, uint32_t>> types;
    mutable std::optional<std::unordered_map<std::string, uint32_t>> methods;
    mutable std::optional<std::unordered_map<std::string, uint32_t>> fields;
};

} // namespace corvane
