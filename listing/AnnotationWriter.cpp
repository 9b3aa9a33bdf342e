/*
 * Writes annotation sets as a comment block in the listing, decoding the DEX file's encoded values
 * as it goes. WriteAnnotationSet follows each offset to an annotation, WriteAnnotationElements
 * writes its name and value pairs, and WriteEncodedValue picks a writer by type, coming back to
 * itself for arrays and nested annotations. All of them move one ByteReader forward, so a false
 * result means that the position can't be relied on, and the callers stop reading there. Damage is
 * reported in the text where it is met.
 */
#include "listing/AnnotationWriter.h"

#include "base/TextFormat.h"
#include "dex/Annotations.h"
#include "dex/EncodedValue.h"

#include <charconv>
#include <cstring>

namespace corvane {

namespace {

// Six significant digits as dexdump prints annotation values (C's %g): ties
// round to even, and -0 and a NaN's sign show. to_chars is that format
// without the locale's decimal separator, which the window sets.
void appendGeneral(std::string& out, double value)
{
    // Six digits with sign, point and exponent, such as "-1.23457e-308", fit easily, so the
    // conversion's error code need not be looked at.
    char text[32];
    const std::to_chars_result end = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
    out.append(text, end.ptr);
}

const char* visibilityLine(uint8_t visibility)
{
    switch (visibility) {
    case 0: return "    - VISIBILITY_BUILD annotation\r\n";
    case 1: return "    - VISIBILITY_RUNTIME annotation\r\n";
    case 2: return "    - VISIBILITY_SYSTEM annotation\r\n";
    // For an unknown visibility only this line is left out; the annotation itself is still
    // written.
    default: return "";
    }
}

} // namespace

namespace {

// The names an annotation or a value writes are mentions, for as long as it is written.
class Mentioning {
public:
    explicit Mentioning(ListingContext& context) : context(context), before(context.mentioning)
    {
        context.mentioning = true;
    }
    // Puts back the earlier value rather than false: values nest inside a set and inside each
    // other, and the outer one is still being written when an inner one ends. Being a destructor,
    // it also covers the early returns.
    ~Mentioning() { context.mentioning = before; }
    Mentioning(const Mentioning&) = delete;
    Mentioning& operator=(const Mentioning&) = delete;

private:
    ListingContext& context;
    bool before;
};

} // namespace

void AnnotationWriter::WriteAnnotationSet(uint32_t offset, std::string& out)
{
    const Mentioning names(context);
    OffsetListReader set(context.file, offset);
    if (!set.ok()) {
        context.BadData("annotation_set_item", offset, out);
        return;
    }
    // An empty set leaves no trace, not even an empty comment block.
    if (set.size() == 0)
        return;
    context.Mark(RowRole::Annotation, out);
    out += "    /*\r\n";
    for (uint32_t i = 0; i < set.size(); ++i) {
        if (context.Overspent(out)) {
            if (!AtLineStart(out))
                out += kLineEnd;
            context.BadData("annotation_set_item far longer than the file allows", offset, out);
            break;
        }
        const uint32_t itemOffset = set.Next();
        // Each annotation is read from its own offset with its own reader, so a damaged one is
        // skipped without disturbing those after it.
        ByteReader item(context.file, itemOffset);
        const uint8_t visibility = item.u1();
        const AnnotationHead head = ReadAnnotationHead(item);
        if (item.failed()) {
            context.BadData("annotation_item", itemOffset, out);
            continue;
        }
        out += visibilityLine(visibility);
        out += "      Type of annotation: ";
        context.AppendTypeName(head.typeIndex, out);
        out += kLineEnd;
        // The result is not needed: damage inside this annotation does not affect where the next
        // one starts.
        WriteAnnotationElements(item, head.elementCount, "      ", out, 0);
    }
    out += "    */\r\n";
}

// "<indent><name> = <value>" lines; false once an element is damaged.
bool AnnotationWriter::WriteAnnotationElements(ByteReader& at, uint32_t count, const char* indent, std::string& out,
                                               int depth)
{
    for (uint32_t e = 0; e < count; ++e) {
        const size_t elementAt = at.offset();
        if (context.Overspent(out)) {
            if (!AtLineStart(out))
                out += kLineEnd;
            context.BadData("annotation far longer than the file allows", elementAt, out);
            return false;
        }
        const uint32_t nameIndex = at.uleb128();
        // The type byte is read here because WriteEncodedValue expects the reader to stand just
        // past it.
        const uint8_t typeByte = at.u1();
        if (at.failed()) {
            if (!AtLineStart(out))
                out += kLineEnd;
            context.BadData("annotation_element", elementAt, out);
            return false;
        }
        out += indent;
        context.AppendString(nameIndex, out);
        out += " = ";
        const bool valueOk = WriteEncodedValue(at, typeByte, out, depth);
        // The line is ended even after a damaged value, so that whatever follows starts on a line
        // of its own.
        out += kLineEnd;
        // The next element begins where this value ends, and after damage that place is unknown.
        if (!valueOk)
            return false;
    }
    return true;
}

bool AnnotationWriter::WriteEncodedValue(ByteReader& at, uint8_t typeByte, std::string& out, int depth)
{
    const Mentioning names(context);
    // The caller has already read the type byte, so one step back is where the value starts, which
    // is the place reports name.
    const size_t valueAt = at.offset() - 1;
    // Arrays and nested annotations recurse with depth + 1. The limit keeps a damaged file from
    // exhausting the stack; a value exactly at the limit is still written.
    if (depth > kMaxValueDepth) {
        context.BadData("encoded_value nested too deeply", valueAt, out);
        return false;
    }
    // The low five bits are the type and the high three its argument, for most types the byte
    // count less one: 0x24 is an int (0x04) stored in 2 bytes.
    const ValueHead head(typeByte);
    const auto damaged = [&] {
        context.BadData("encoded_value", valueAt, out);
        return false;
    };

    switch (ValueType(head.type)) {
    case ValueType::Byte:
    case ValueType::Short:
    case ValueType::Char:
    case ValueType::Int:
    case ValueType::Long:
    case ValueType::Float:
    case ValueType::Double:
        // WriteNumber writes nothing when it fails, so the report from damaged() stands alone, and
        // its false becomes the result.
        return WriteNumber(at, head.type, head.width(), out) || damaged();
    case ValueType::String: {
        // The index is read before the opening quote is written, so a value cut short leaves no
        // half-open string.
        const uint32_t index = uint32_t(ReadValueBytes(at, head.width()));
        if (at.failed())
            return damaged();
        out += '"';
        context.AppendString(index, out);
        out += '"';
        return true;
    }
    case ValueType::Type: {
        const uint32_t index = uint32_t(ReadValueBytes(at, head.width()));
        if (at.failed())
            return damaged();
        context.AppendTypeName(index, out);
        return true;
    }
    case ValueType::Method:
    case ValueType::Enum:
        return WriteMemberValue(at, head.type, head.width(), valueAt, out);
    case ValueType::Array:
        return WriteArray(at, valueAt, out, depth);
    case ValueType::Annotation: {
        // Unlike an annotation in a set, a nested one has no visibility byte before its head.
        const AnnotationHead annotation = ReadAnnotationHead(at);
        if (at.failed())
            return damaged();
        out += "   Type of annotation: ";
        context.AppendTypeName(annotation.typeIndex, out);
        out += kLineEnd;
        return WriteAnnotationElements(at, annotation.elementCount, "        ", out, depth + 1);
    }
    case ValueType::Null:
        out += "NULL";
        return true;
    case ValueType::Boolean:  // the value is the argument itself
        // No bytes follow: 0x3F is true and 0x1F is false.
        out += head.argument ? "true" : "false";
        return true;
    case ValueType::MethodType:
    case ValueType::MethodHandle:
        return WriteHandleOrType(at, head.type, head.width(), valueAt, out);
    case ValueType::Field:
        return WriteMemberValue(at, head.type, head.width(), valueAt, out);
    }
    // 0x01, 0x05, 0x07 to 0x0F, 0x12 to 0x14: no value has such a type, and
    // where the value ends cannot be known.
    std::string what = "encoded_value of unknown type 0x";
    AppendHexDigits(what, head.type, HexCase::Lower, 2);
    context.BadData(what.c_str(), valueAt, out);
    return false;
}

// As const-method-type and const-method-handle show them.
bool AnnotationWriter::WriteHandleOrType(ByteReader& at, unsigned valueType, unsigned width, size_t valueAt,
                                         std::string& out)
{
    const uint32_t index = uint32_t(ReadValueBytes(at, width));
    if (at.failed()) {
        context.BadData("encoded_value", valueAt, out);
        return false;
    }
    if (ValueType(valueType) == ValueType::MethodHandle) {
        out += "method_handle(";
        AppendUnsigned(out, index);
        out += ')';
        return true;
    }
    out += "method_type(\"";
    // A bad index is only marked between the quotes. Its bytes were read in full, so the reader
    // stands at the next value and the result is still true.
    if (!context.names.AppendProtoText(index, out))
        context.BadData("proto index", valueAt, out);
    out += "\")";
    return true;
}

// Integers in decimal, floating-point values in the shortest of six digits.
// False when the value's bytes run past the end.
bool AnnotationWriter::WriteNumber(ByteReader& at, unsigned valueType, unsigned width, std::string& out)
{
    if (ValueType(valueType) == ValueType::Byte) {
        // A byte value takes one byte whatever width says; 0xFF is written as -1.
        const int8_t value = int8_t(at.u1());
        if (at.failed())
            return false;
        AppendDecimal(out, value);
        return true;
    }
    const uint64_t raw = ReadValueBytes(at, width);
    if (at.failed())
        return false;
    switch (ValueType(valueType)) {
    case ValueType::Char:
        // Char is the one unsigned type here: 0xFFFF is written as 65535, where a short with the
        // same bytes is -1.
        AppendUnsigned(out, uint32_t(raw));
        return true;
    case ValueType::Long:
        AppendDecimal(out, SignExtend(raw, width));
        return true;
    case ValueType::Float: {  // the high-order bytes, zero-extended to the right
        // Trailing zero bytes are not stored, so what was read is moved to the top: the bytes 80
        // 3F give raw 0x3F80, shifted by 16 to 0x3F800000, which is 1.0. With more than four bytes
        // the upper four are kept.
        const uint32_t bits = width <= 4 ? uint32_t(raw << (8 * (4 - width))) : uint32_t(raw >> (8 * (width - 4)));
        float value;
        // Copying the bytes reinterprets the bits without breaking the aliasing rules; a cast
        // would convert the number instead.
        std::memcpy(&value, &bits, sizeof value);
        appendGeneral(out, double(value));
        return true;
    }
    case ValueType::Double: {
        // The same for eight bytes: F0 3F gives 0x3FF0, shifted by 48 to the bits of 1.0.
        const uint64_t bits = raw << (8 * (8 - width));
        double value;
        std::memcpy(&value, &bits, sizeof value);
        appendGeneral(out, value);
        return true;
    }
    default:  // short and int
        // The sign comes from the highest byte stored, so a single byte 0x80 is -128, not 128.
        AppendDecimal(out, int32_t(SignExtend(raw, width)));
        return true;
    }
}

// A method or a field as "<class>: <name>"; an enum constant as its field's
// name, type and class. An index that names nothing is marked, and the value
// counts as read.
bool AnnotationWriter::WriteMemberValue(ByteReader& at, unsigned valueType, unsigned width, size_t valueAt,
                                        std::string& out)
{
    const uint32_t index = uint32_t(ReadValueBytes(at, width));
    if (at.failed()) {
        context.BadData("encoded_value", valueAt, out);
        return false;
    }
    const DexModel& model = context.model;
    if (ValueType(valueType) == ValueType::Method) {
        // The index comes from the file and is checked before it is used on the model. Methods are
        // checked against their own table; fields and enum constants share the field table below.
        if (index >= model.methods.size()) {
            context.BadData("method index", valueAt, out);
            return true;
        }
        context.AppendTypeName(model.methods[index].class_idx, out);
        out += ": ";
        context.AppendMethodName(index, out);
        return true;
    }
    if (index >= model.fields.size()) {
        context.BadData("field index", valueAt, out);
        return true;
    }
    const FieldEntry& f = model.fields[index];
    if (ValueType(valueType) == ValueType::Field) {
        context.AppendTypeName(f.class_idx, out);
        out += ": ";
        context.AppendFieldName(index, out);
        return true;
    }
    context.AppendFieldName(index, out);
    out += ";   // type: ";
    context.AppendTypeName(f.type_idx, out);
    out += ", class: ";
    context.AppendTypeName(f.class_idx, out);
    return true;
}

// One value on the line; two or more in a block of their own lines.
bool AnnotationWriter::WriteArray(ByteReader& at, size_t valueAt, std::string& out, int depth)
{
    const uint32_t size = at.uleb128();
    if (at.failed()) {
        context.BadData("encoded_value", valueAt, out);
        return false;
    }
    // An empty array writes nothing, and a single element stays on the line without braces. For 1,
    // 2 and 3 the block opens with " {", puts each number on its own line and closes with ";" and
    // "}".
    if (size >= 2)
        out += " {\r\n       ";
    for (uint32_t i = 0; i < size; ++i) {
        // The size may claim billions of elements in five bytes, so the output is checked before
        // each one.
        if (context.Overspent(out)) {
            context.BadData("encoded_array far longer than the file allows", valueAt, out);
            return false;
        }
        // The separator goes before each element but the first, so none is left hanging after the
        // last.
        if (i > 0)
            out += ",\r\n       ";
        // Each element carries its own type byte, so the elements of one array may differ in type
        // and width.
        const uint8_t elementType = at.u1();
        if (at.failed()) {
            context.BadData("encoded_value", valueAt, out);
            return false;
        }
        // After a damaged element the array is left without its closing brace, and the failure
        // passes up to the annotation that holds it.
        if (!WriteEncodedValue(at, elementType, out, depth + 1))
            return false;
    }
    if (size >= 2)
        out += ";\r\n    }";
    return true;
}

} // namespace corvane
