// Reads the members of one class_data_item: the four lists of encoded fields
// and methods one after another, each member index the sum of the deltas of
// its list. The reader keeps its own position, so a class can be read any
// number of times, in any order, by any number of readers.
#pragma once

#include "base/ByteReader.h"
#include "dex/DexModel.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace corvane {

struct EncodedField {
    uint32_t fieldIndex = 0;
    uint32_t accessFlags = 0;
    size_t entryOffset = 0;  // where its encoded_field starts in the file
};

struct EncodedMethod {
    uint32_t methodIndex = 0;
    uint32_t accessFlags = 0;
    uint32_t codeOffset = 0;
    size_t entryOffset = 0;
};

class ClassDataReader {
public:
    ClassDataReader(ByteView file, const ClassDataInfo& info)
        : info(info), cursor(file, info.firstMemberOffset) {}

    const ClassDataInfo& sizes() const { return info; }

    // Starts the next of the four lists: its index deltas count from 0 again.
    void StartList() { index = 0; }

    // The next member of the current list; nothing once the data has run past
    // the end of the file, after which every later read fails too.
    std::optional<EncodedField> NextField()
    {
        EncodedField field;
        field.entryOffset = cursor.offset();
        field.fieldIndex = index += cursor.uleb128();
        field.accessFlags = cursor.uleb128();
        if (cursor.failed())
            return std::nullopt;
        return field;
    }

    std::optional<EncodedMethod> NextMethod()
    {
        EncodedMethod method;
        method.entryOffset = cursor.offset();
        method.methodIndex = index += cursor.uleb128();
        method.accessFlags = cursor.uleb128();
        method.codeOffset = cursor.uleb128();
        if (cursor.failed())
            return std::nullopt;
        return method;
    }

    // Where the next member would start.
    size_t offset() const { return cursor.offset(); }

private:
    ClassDataInfo info;
    ByteReader cursor;
    uint32_t index = 0;
};

} // namespace corvane
