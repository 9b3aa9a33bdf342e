// The names one DEX file's classes, methods, fields, parameters and locals
// are shown by. Listings, the tree, the lists and the dialogs all ask here.
// By default the answer is the file's own; a name told here (the user's
// rename, a mapping file) takes the place of the file's everywhere at once.
// Names are bytes as the file stores them (MUTF-8); what is told must be
// written the same way. Targets are ids of this file, never display text.
#pragma once

#include "dex/DexModel.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace corvane {

class Names {
public:
    explicit Names(const DexModel& model);

    const DexModel& model() const { return *dex; }

    // The readable name of a type: "int", "com.x.Y", "Array of com.x.Y".
    // type must be below the type table's size.
    const std::string& TypeName(uint32_t type) const
    {
        const std::string* given = typeNames.Find(type);
        return given ? *given : dex->types[type].name;
    }
    // The file's own readable name of a type, whatever was told since: what
    // listing files are named after, so that a rename moves no file.
    const std::string& FileTypeName(uint32_t type) const { return dex->types[type].name; }

    // The name of method id method (field id field), below its table's size;
    // nullptr when the file's name index lies outside the string table.
    const std::string* MethodName(uint32_t method) const
    {
        return nameOf(methodNames, method, dex->methods[method].name_idx);
    }
    const std::string* FieldName(uint32_t field) const { return nameOf(fieldNames, field, dex->fields[field].name_idx); }

    // A proto's parameter types as a list reads them, "int, java.lang.String";
    // nullptr when the proto has no type list. proto must be below the table's size.
    const std::string* ParameterTypes(uint32_t proto) const
    {
        if (const std::string* given = parameterTypeTexts.Find(proto))
            return given;
        const std::optional<std::string>& text = dex->protos[proto].parameterText;
        return text ? &*text : nullptr;
    }
    // "<return type>(<parameter types>)" of proto index; false, with nothing
    // written, when the index names no proto.
    bool AppendProtoText(uint32_t proto, std::string& out) const;

    // The name told for parameter k of method, or for the local that starts
    // at a code address in a register; nullptr when none was told, and the
    // file's own (its debug information, or "p<k>") stands.
    const std::string* ParameterName(uint32_t method, uint32_t k) const;
    const std::string* LocalName(uint32_t method, uint32_t reg, uint32_t startAddress) const;

    // Telling names. A class's new name ("com.x.Payment") also names every
    // array of it. Indices past their tables are ignored. Many classes are
    // best told at once: the arrays and parameter lists are then looked
    // through once, not once per class.
    void SetClassName(uint32_t type, std::string name);
    using ClassNaming = std::vector<std::pair<uint32_t, std::string>>;
    void SetClassNames(ClassNaming names);
    void SetMethodName(uint32_t method, std::string name);
    void SetFieldName(uint32_t field, std::string name);
    void SetParameterName(uint32_t method, uint32_t k, std::string name);
    void SetLocalName(uint32_t method, uint32_t reg, uint32_t startAddress, std::string name);
    // The name of a 32-bit value the code loads: an id of the app's
    // resources ("R.layout.main"); nullptr for any other value. Told once
    // for all the app's DEX files, and kept when renames are forgotten.
    using LiteralNames = std::unordered_map<uint32_t, std::string>;
    void SetLiteralNames(std::shared_ptr<const LiteralNames> names) { literalNames = std::move(names); }
    const std::shared_ptr<const LiteralNames>& literals() const { return literalNames; }
    const std::string* LiteralName(uint32_t value) const
    {
        if (!literalNames)
            return nullptr;
        const auto found = literalNames->find(value);
        return found == literalNames->end() ? nullptr : &found->second;
    }

    // Whether any name was told: until then every answer is the file's.
    bool anyTold() const;
    // Forgets every name told: the file's own stand again.
    void ForgetTold();
    // Every name told, in an order of their own: equal for equal names, so
    // that listings written with them can be found again by it.
    void AppendTold(std::string& out) const;

private:
    // Names told for ids of one table, found by index: a listing asks for a
    // name at every reference it writes.
    class NameTable {
    public:
        explicit NameTable(size_t tableSize) : tableSize(tableSize) {}
        const std::string* Find(uint32_t id) const { return id < byId.size() ? byId[id].get() : nullptr; }
        void Set(uint32_t id, std::string name)
        {
            if (id >= tableSize)
                return;
            if (byId.empty())
                byId.resize(tableSize);
            count += !byId[id];
            byId[id] = std::make_unique<std::string>(std::move(name));
        }
        bool empty() const { return count == 0; }
        void AppendTo(std::string& out) const;
        void clear()
        {
            byId.clear();
            count = 0;
        }

    private:
        size_t tableSize;
        size_t count = 0;
        std::vector<std::unique_ptr<std::string>> byId;  // empty until a name is told
    };
    using KeyedNames = std::unordered_map<uint64_t, std::string>;

    const std::string* nameOf(const NameTable& told, uint32_t id, uint32_t nameIndex) const
    {
        if (const std::string* given = told.Find(id))
            return given;
        return nameIndex < dex->strings.size() ? &dex->strings[nameIndex].data : nullptr;
    }
    void RenameArraysOf(const std::unordered_map<std::string_view, uint32_t>& elements);
    void RewriteParameterTypes();

    const DexModel* dex;
    NameTable typeNames;
    NameTable methodNames;
    NameTable fieldNames;
    NameTable parameterTypeTexts;  // per proto whose parameter types were renamed
    KeyedNames parameterNames;     // by method and parameter
    std::unordered_map<uint32_t, KeyedNames> localNames;  // by method, then register and start address
    std::shared_ptr<const LiteralNames> literalNames;
};

} // namespace corvane
