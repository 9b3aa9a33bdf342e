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

// How a row uses what it names. A class is used by everything that names it:
// instructions that name it, calls of its methods and accesses of its fields,
// fields declared with it, methods whose signature names it, catch clauses
// and class lines; a method by its calls, a field by its accesses, a string
// by the instructions that load it, a resource id by the constants that load it.
enum class UseKind : uint8_t {
    NamesType,       // new-instance, check-cast, instance-of, const-class, new-array, filled-new-array
    CallsMethod,     // an invoke of the method, or of a method of the class
    AccessesField,   // a read or write of the field, or of a field of the class
    FieldOfType,     // a field declared with the class
    Signature,       // a method whose return or parameter types name the class
    Catches,         // a catch clause that catches the class
    Supertype,       // a class line that extends or implements the class
    LoadsString,     // const-string
    LoadsResource,   // const or const/high16 of a resource id
    NamedInXml,      // a line of a compiled XML file that names a resource: no listing row
};

// The word scripts read for a kind of use: "type", "call", "field",
// "field-type", "signature", "catch", "supertype", "string", "resource", "xml".
const char* UseKindWord(UseKind kind);

struct Use {
    Location at;
    UseKind kind;
    bool operator==(const Use& other) const { return at == other.at && kind == other.kind; }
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

    // The targets used on the row, in the order they stand there; a catch
    // clause's type after them.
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
    // class and row order, with how each uses it. A class is also used
    // through arrays of it.
    std::vector<Use> Usages(size_t dex, Target target) const;
    std::vector<Use> Usages(const TargetText& text) const;

    // The named values (ids of the app's resources) loaded on the row, in the order they stand there.
    std::vector<uint32_t> NamedValuesAt(const Location& at) const;
    // Every row that loads the named value, in every DEX file, in DEX, class and row order.
    std::vector<Use> NamedValueUsages(uint32_t value) const;

    // Where the first DEX file that defines the class of descriptor
    // ("Lcom/x/Y;") defines it; nullopt when none does.
    std::optional<Location> ClassDefinition(const std::string& descriptor) const;

private:
    const ListingReferences* listingsOf(size_t dex) const;
    // The uses of a class in one DEX file, of a member or string in another.
    void ClassUsages(size_t dex, const std::string& descriptor, std::vector<Use>& found) const;
    void TargetUsages(size_t dex, const TargetText& text, std::vector<Use>& found) const;
    struct ClassIds;
    static ClassIds IdsOfClass(const DexModel& model, const std::string& descriptor);
    static std::optional<UseKind> ClassUseKind(const ClassIds& ids, const RowTarget& use, uint32_t classLineRow);
    std::optional<Location> MemberDefinition(const TargetText& text) const;

    std::vector<DexReferences> dexFiles;
};

} // namespace corvane
