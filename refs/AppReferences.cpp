#include "refs/AppReferences.h"

#include <algorithm>
#include <deque>
#include <string>
#include <unordered_set>

namespace corvane {

namespace {

// Hostile files can make superclass chains loop or branch without end.
constexpr size_t kMostSupertypesVisited = 256;

bool byRow(const RowTarget& entry, uint32_t row) { return entry.row < row; }

// The ids of DEX file model that text names: one, or for a class also every array of it.
std::vector<uint32_t> idsFor(const DexModel& model, const TargetText& text)
{
    if (text.kind == TargetKind::Type && !text.owner.empty() && text.owner.front() == 'L')
        return TypeAndArraysOf(model, text.owner);
    if (const std::optional<uint32_t> id = FindTarget(model, text))
        return {*id};
    return {};
}

} // namespace

const ListingReferences* AppReferences::listingsOf(size_t dex) const
{
    return dex < dexFiles.size() ? dexFiles[dex].listings : nullptr;
}

std::vector<Target> AppReferences::UsesAt(const Location& at) const
{
    std::vector<Target> targets;
    if (const ListingReferences* listings = listingsOf(at.dex)) {
        const ListingReferences::Range uses = listings->uses(at.classIndex);
        for (auto it = std::lower_bound(uses.begin(), uses.end(), at.row, byRow); it != uses.end() && it->row == at.row;
             ++it)
            targets.push_back(it->target());
    }
    return targets;
}

std::optional<Target> AppReferences::DefinedAt(const Location& at) const
{
    const ListingReferences* listings = listingsOf(at.dex);
    if (!listings)
        return std::nullopt;
    const ListingReferences::Range definitions = listings->definitions(at.classIndex);
    const auto it = std::lower_bound(definitions.begin(), definitions.end(), at.row, byRow);
    if (it == definitions.end() || it->row != at.row)
        return std::nullopt;
    return it->target();
}

std::optional<uint32_t> AppReferences::MethodAt(const Location& at) const
{
    const ListingReferences* listings = listingsOf(at.dex);
    if (!listings)
        return std::nullopt;
    const ListingReferences::Range definitions = listings->definitions(at.classIndex);
    const auto after = std::upper_bound(definitions.begin(), definitions.end(), at.row,
                                        [](uint32_t row, const RowTarget& entry) { return row < entry.row; });
    if (after == definitions.begin() || std::prev(after)->target().kind != TargetKind::Method)
        return std::nullopt;
    return std::prev(after)->target().index;
}

std::optional<uint32_t> AppReferences::DefinitionRow(size_t dex, uint32_t classIndex, Target target) const
{
    if (const ListingReferences* listings = listingsOf(dex)) {
        for (const RowTarget& entry : listings->definitions(classIndex)) {
            if (entry.target() == target)
                return entry.row;
        }
    }
    return std::nullopt;
}

std::optional<Location> AppReferences::ClassDefinition(const std::string& descriptor) const
{
    for (size_t dex = 0; dex < dexFiles.size(); ++dex) {
        const DexModel& model = *dexFiles[dex].model;
        if (const std::optional<uint32_t> c = FindClassDef(model, descriptor)) {
            const uint32_t row = DefinitionRow(dex, *c, {TargetKind::Type, model.classes[*c].class_idx}).value_or(0);
            return Location{dex, *c, row};
        }
    }
    return std::nullopt;
}

// The member's own class first, then its supertypes breadth-first: the
// superclass before the interfaces, each in the first DEX file defining it.
std::optional<Location> AppReferences::MemberDefinition(const TargetText& text) const
{
    std::deque<std::string> owners{text.owner};
    std::unordered_set<std::string> seen{text.owner};
    while (!owners.empty() && seen.size() <= kMostSupertypesVisited) {
        TargetText member = text;
        member.owner = std::move(owners.front());
        owners.pop_front();
        const std::optional<Location> owner = ClassDefinition(member.owner);
        if (!owner)
            continue;  // not in this app: its supertypes cannot be known
        const DexModel& model = *dexFiles[owner->dex].model;
        if (const std::optional<uint32_t> id = FindTarget(model, member)) {
            if (const auto row = DefinitionRow(owner->dex, owner->classIndex, {text.kind, *id}))
                return Location{owner->dex, owner->classIndex, *row};
        }
        // The supertypes are the types that the class line uses.
        for (const Target& supertype : UsesAt(*owner)) {
            const std::string* descriptor = TypeDescriptor(model, supertype.index);
            if (supertype.kind == TargetKind::Type && descriptor && seen.insert(*descriptor).second)
                owners.push_back(*descriptor);
        }
    }
    return std::nullopt;
}

std::optional<Location> AppReferences::Definition(size_t dex, Target target) const
{
    if (dex >= dexFiles.size())
        return std::nullopt;
    const std::optional<TargetText> text = DescribeTarget(*dexFiles[dex].model, target);
    if (!text)
        return std::nullopt;
    switch (text->kind) {
    case TargetKind::Type: {
        const std::string& owner = text->owner;
        const std::string element = owner.substr(std::min(owner.find_first_not_of('['), owner.size()));
        if (element.empty() || element.front() != 'L')
            return std::nullopt;
        return ClassDefinition(element);
    }
    case TargetKind::Method:
    case TargetKind::Field: return MemberDefinition(*text);
    case TargetKind::String: return std::nullopt;
    }
    return std::nullopt;
}

std::vector<Location> AppReferences::Usages(size_t dex, Target target) const
{
    if (dex >= dexFiles.size())
        return {};
    const std::optional<TargetText> text = DescribeTarget(*dexFiles[dex].model, target);
    return text ? Usages(*text) : std::vector<Location>{};
}

std::vector<Location> AppReferences::Usages(const TargetText& text) const
{
    std::vector<Location> found;
    for (size_t dex = 0; dex < dexFiles.size(); ++dex) {
        const std::vector<uint32_t> ids = idsFor(*dexFiles[dex].model, text);
        const ListingReferences* listings = dexFiles[dex].listings;
        if (ids.empty() || !listings)
            continue;
        for (uint32_t c = 0; c < listings->classCount(); ++c) {
            for (const RowTarget& use : listings->uses(c)) {
                const Target target = use.target();
                if (target.kind == text.kind && std::find(ids.begin(), ids.end(), target.index) != ids.end())
                    found.push_back({dex, c, use.row});
            }
        }
    }
    return found;
}

} // namespace corvane
