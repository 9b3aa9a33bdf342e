// disasm/: a method's instructions as dexdump -d writes them, line by line,
// each line knowing the code address and file bytes it shows.
//
// What the file's tables say about an index, as dexdump names it: type
// descriptors ("Lcom/x/Y;"), fields ("Lcom/x/Y;.name:I"), methods
// ("Lcom/x/Y;.name:(I)V") and protos ("(I)V"), in the file's own bytes. Each
// writes nothing and answers false when the index, or one it leads to, lies
// outside its table.
#pragma once

#include "dex/DexModel.h"

#include <cstdint>
#include <string>

namespace corvane {

class ReferenceText {
public:
    explicit ReferenceText(const DexModel& model) : model(model) {}

    const DexModel& dex() const { return model; }

    // The descriptor of a type; nullptr past the type table.
    const std::string* Descriptor(uint32_t type) const
    {
        return type < model.types.size() ? &model.strings[model.types[type].descriptor_idx].data : nullptr;
    }
    // The bytes of a string; nullptr past the string table.
    const std::string* String(uint32_t string) const
    {
        return string < model.strings.size() ? &model.strings[string].data : nullptr;
    }

    bool AppendSignature(uint32_t proto, std::string& out) const;
    bool AppendField(uint32_t field, std::string& out) const;
    bool AppendMethod(uint32_t method, std::string& out) const;
    // "com.x.Y.name:(I)V": the method with its class named as Java does,
    // packages parted by dots; how a method's block of lines is headed.
    bool AppendDottedMethod(uint32_t method, std::string& out) const;

private:
    bool methodParts(uint32_t method, const std::string*& owner, const std::string*& name) const;

    const DexModel& model;
};

// A descriptor as Java writes the type: "Lcom/x/Y;" as "com.x.Y", "[I" as
// "int[]"; the '$' of nested classes stays.
void AppendDottedDescriptor(const std::string& descriptor, std::string& out);

} // namespace corvane
