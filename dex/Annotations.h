// Readers of the annotation structures: the directory of a class, annotation
// sets, set-ref lists, the head of one annotation and its elements. Each
// checks its counts against the file before it reads the entries.
#pragma once

#include "base/ByteReader.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace corvane {

// (field_idx or method_idx, annotations_off), ordered by index and, for one
// index, in list order, so that a member's entries are found at once.
using AnnotationEntries = std::vector<std::pair<uint32_t, uint32_t>>;

struct AnnotationsDirectory {
    uint32_t classAnnotationsOffset = 0;
    AnnotationEntries fieldEntries;
    AnnotationEntries methodEntries;
    AnnotationEntries parameterEntries;

    using Range = std::pair<AnnotationEntries::const_iterator, AnnotationEntries::const_iterator>;
    static Range EntriesFor(const AnnotationEntries& entries, uint32_t index)
    {
        return std::equal_range(entries.begin(), entries.end(), std::make_pair(index, 0u),
                                [](const auto& a, const auto& b) { return a.first < b.first; });
    }
};

struct AnnotationsDirectoryReading {
    // Nothing when even the head cannot be read.
    std::optional<AnnotationsDirectory> directory;
    // The head or the lists run past the end; lists that do are left empty.
    bool damaged = false;
    uint64_t listedEntries = 0;  // entries the three lists claim, read or not
};

inline AnnotationsDirectoryReading ReadAnnotationsDirectory(ByteView file, uint32_t offset)
{
    AnnotationsDirectoryReading reading;
    ByteReader r(file, offset);
    AnnotationsDirectory dir;
    dir.classAnnotationsOffset = r.u4();
    const uint32_t fields = r.u4();
    const uint32_t methods = r.u4();
    const uint32_t parameters = r.u4();
    if (r.failed()) {
        reading.damaged = true;
        return reading;
    }
    reading.listedEntries = uint64_t(fields) + methods + parameters;
    if (!r.hasRoomFor(reading.listedEntries, 8)) {
        reading.damaged = true;
        reading.directory = std::move(dir);
        return reading;
    }
    const auto readList = [&](uint32_t count, AnnotationEntries& list) {
        list.resize(count);
        for (auto& entry : list) {
            entry.first = r.u4();
            entry.second = r.u4();
        }
        std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    };
    readList(fields, dir.fieldEntries);
    readList(methods, dir.methodEntries);
    readList(parameters, dir.parameterEntries);
    reading.directory = std::move(dir);
    return reading;
}

// A list of u4 offsets with its size in front: annotation_set_item and
// annotation_set_ref_list are both laid out so.
class OffsetListReader {
public:
    OffsetListReader(ByteView file, uint32_t offset) : reader(file, offset)
    {
        count = reader.u4();
        readable = reader.ok() && reader.hasRoomFor(count, 4);
    }

    // False when the size or the entries run past the end of the file.
    bool ok() const { return readable; }
    uint32_t size() const { return count; }
    uint32_t Next() { return reader.u4(); }

private:
    ByteReader reader;
    uint32_t count = 0;
    bool readable = false;
};

struct AnnotationHead {
    uint32_t typeIndex = 0;
    uint32_t elementCount = 0;
};

// type_idx and size of an encoded_annotation.
inline AnnotationHead ReadAnnotationHead(ByteReader& at)
{
    AnnotationHead head;
    head.typeIndex = at.uleb128();
    head.elementCount = at.uleb128();
    return head;
}

} // namespace corvane
