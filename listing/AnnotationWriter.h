// Annotation blocks and encoded values: the "/* ... */" blocks before a
// class, field or method, and the values of annotation elements and static
// fields. A damaged value ends what contains it, since nothing after it can
// be found.
#pragma once

#include "base/ByteReader.h"
#include "listing/ListingContext.h"

#include <cstdint>
#include <string>

namespace corvane {

class AnnotationWriter {
public:
    explicit AnnotationWriter(ListingContext& context) : context(context) {}

    static constexpr int kMaxValueDepth = 32;

    void WriteAnnotationSet(uint32_t offset, std::string& out);
    // Reads one value whose type byte the caller has read; false when the
    // value is damaged, after its "bad data" mark has been written.
    bool WriteEncodedValue(ByteReader& at, uint8_t typeByte, std::string& out, int depth = 0);

private:
    bool WriteAnnotationElements(ByteReader& at, uint32_t count, const char* indent, std::string& out, int depth);
    bool WriteArray(ByteReader& at, size_t valueAt, std::string& out, int depth);
    bool WriteHandleOrType(ByteReader& at, unsigned valueType, unsigned width, size_t valueAt, std::string& out);
    bool WriteMemberValue(ByteReader& at, unsigned valueType, unsigned width, size_t valueAt, std::string& out);
    bool WriteNumber(ByteReader& at, unsigned valueType, unsigned width, std::string& out);

    ListingContext& context;
};

} // namespace corvane
