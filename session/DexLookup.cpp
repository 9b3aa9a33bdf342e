#include "session/DexLookup.h"

#include "dex/References.h"

namespace corvane {

namespace {

template <typename Map> std::optional<uint32_t> find(const Map& map, const std::string& key)
{
    const auto found = map.find(key);
    return found == map.end() ? std::nullopt : std::optional<uint32_t>(found->second);
}

} // namespace

std::optional<MemberKey> MemberKeyOf(const DexModel& model, Target target)
{
    if (target.kind != TargetKind::Method && target.kind != TargetKind::Field)
        return std::nullopt;
    const std::optional<TargetText> text = DescribeTarget(model, target);
    return text ? std::optional<MemberKey>(MemberKey{text->owner, text->name, text->type}) : std::nullopt;
}

DexLookup::DexLookup(const DexModel& dex)
    : model(dex)
{
}

// Each table is made at its first question: telling a project's names to a
// file asks of types and methods, rarely of all three.
const std::unordered_map<std::string_view, uint32_t>& DexLookup::Types() const
{
    if (!types) {
        types.emplace();
        types->reserve(model.types.size());
        for (uint32_t t = 0; t < model.types.size(); ++t) {
            if (const std::string* descriptor = TypeDescriptor(model, t))
                types->emplace(*descriptor, t);
        }
    }
    return *types;
}

const std::unordered_map<std::string, uint32_t>& DexLookup::Methods() const
{
    if (!methods) {
        methods.emplace();
        methods->reserve(model.methods.size());
        for (uint32_t m = 0; m < model.methods.size(); ++m) {
            if (const std::optional<MemberKey> key = MethodKey(m))
                methods->emplace(Joined(*key), m);
        }
    }
    return *methods;
}

const std::unordered_map<std::string, uint32_t>& DexLookup::Fields() const
{
    if (!fields) {
        fields.emplace();
        fields->reserve(model.fields.size());
        for (uint32_t f = 0; f < model.fields.size(); ++f) {
            if (const std::optional<MemberKey> key = FieldKey(f))
                fields->emplace(Joined(*key), f);
        }
    }
    return *fields;
}

// Descriptors hold no NUL byte (MUTF-8 writes it in two), so it joins them unambiguously.
std::string DexLookup::Joined(const MemberKey& key)
{
    std::string joined = key.owner;
    joined += '\0';
    joined += key.name;
    joined += '\0';
    joined += key.type;
    return joined;
}

std::optional<uint32_t> DexLookup::Type(const std::string& descriptor) const { return find(Types(), descriptor); }
std::optional<uint32_t> DexLookup::Method(const MemberKey& key) const { return find(Methods(), Joined(key)); }
std::optional<uint32_t> DexLookup::Field(const MemberKey& key) const { return find(Fields(), Joined(key)); }

std::optional<MemberKey> DexLookup::MethodKey(uint32_t method) const
{
    return MemberKeyOf(model, {TargetKind::Method, method});
}

std::optional<MemberKey> DexLookup::FieldKey(uint32_t field) const
{
    return MemberKeyOf(model, {TargetKind::Field, field});
}

} // namespace corvane
