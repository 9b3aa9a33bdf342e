// refs/: following the code across the DEX files of an app: what a listing
// row names, where a target is defined, and everywhere it is used.
//
// The references of an app's class listings, as the listing writer recorded
// them. DEX files are taken in the app's order, which is the order Android
// resolves classes in: the first DEX file that defines a class is the one
// that runs.
#pragma once

#include "dex/DexModel.h"
#include "dex/References.h"
#include "translator/RowRecorder.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace corvane {

// A class of one DEX file of the app: the DEX file in the app's order, and
// the class's index in its class_defs.
struct ClassRef {
    size_t dex = 0;
    uint32_t classIndex = 0;
    bool operator==(const ClassRef& other) const { return dex == other.dex && classIndex == other.classIndex; }
    bool operator!=(const ClassRef& other) const { return !(*this == other); }
};

// A row of a class listing of one DEX file of the app.
struct Location {
    size_t dex = 0;
    uint32_t classIndex = 0;
    uint32_t row = 0;
    ClassRef classRef() const { return {dex, classIndex}; }
    bool operator==(const Location& other) const
    {
        return dex == other.dex && classIndex == other.classIndex && row == other.row;
    }
};

// One DEX file's model and the references of its class listings.
struct DexReferences {
    const DexModel* model = nullptr;
    const ListingReferences* listings = nullptr;
};

class AppReferences {
public:
    AppReferences() = default;
    explicit AppReferences(std::vector<DexReferences> dexFiles) : dexFiles(std::move(dexFiles)) {}

    size_t dexCount() const { return dexFiles.size(); }
    const DexModel& model(size_t dex) const { return *dexFiles[dex].model; }

    // The targets used on the row, in the order they stand there.
    std::vector<Target> UsesAt(const Location& at) const;
    // What the row defines: the class on its class line, a field, or a method on its heading.
    std::optional<Target> DefinedAt(const Location& at) const;
    // The method whose heading or body holds the row.
    std::optional<uint32_t> MethodAt(const Location& at) const;
    // The row where the class defines target, if it does.
    std::optional<uint32_t> DefinitionRow(size_t dex, uint32_t classIndex, Target target) const;

    // Where target, an id of DEX file dex, is defined: a class in the first
    // DEX file that defines it, a member there or, when inherited, in its
    // superclasses and interfaces. nullopt when no DEX file of the app
    // defines it (framework or library code, or a string).
    std::optional<Location> Definition(size_t dex, Target target) const;

    // Every use of target, an id of DEX file dex, in every DEX file, in DEX,
    // class and row order. A class is also used through arrays of it.
    std::vector<Location> Usages(size_t dex, Target target) const;
    std::vector<Location> Usages(const TargetText& text) const;

    // Where the first DEX file that defines the class of descriptor
    // ("Lcom/x/Y;") defines it; nullopt when none does.
    std::optional<Location> ClassDefinition(const std::string& descriptor) const;

private:
    const ListingReferences* listingsOf(size_t dex) const;
    std::optional<Location> MemberDefinition(const TargetText& text) const;

    std::vector<DexReferences> dexFiles;
};

} // namespace corvane
