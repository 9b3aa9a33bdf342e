#include "listing/ListingWriter.h"

#include "dex/Decode.h"
#include "listing/TextFormat.h"

#include <QtCore/QByteArray>
#include <QtCore/QtDebug>

#include <algorithm>
#include <charconv>
#include <cstring>

namespace corvane {

namespace {




void AppendHex0x(std::string& out, uint64_t value)
{
    out += "0x";
    AppendHexDigits(out, value, false);
}

bool atLineStart(const std::string& out) { return out.empty() || out.back() == '\n'; }

// The fixed part of every value the format stores in n little-endian bytes.
uint64_t readBytes(ByteReader& at, unsigned n)
{
    uint64_t value = 0;
    for (unsigned i = 0; i < n; ++i)
        value |= uint64_t(at.u1()) << (8 * i);
    return value;
}

int64_t signExtend(uint64_t value, unsigned n)
{
    if (n >= 8)
        return int64_t(value);
    const unsigned bits = 8 * n;
    const uint64_t sign = uint64_t(1) << (bits - 1);
    return int64_t((value ^ sign) - sign);
}

void appendGeneral(std::string& out, double value)
{
    out += QByteArray::number(value, 'g', 6).toStdString();
}


using Entries = std::vector<std::pair<uint32_t, uint32_t>>;

std::pair<Entries::const_iterator, Entries::const_iterator> entriesFor(const Entries& entries, uint32_t index)
{
    return std::equal_range(entries.begin(), entries.end(), std::make_pair(index, 0u),
                            [](const auto& a, const auto& b) { return a.first < b.first; });
}

} // namespace

ListingWriter::ListingWriter(const DexBytes& file, DexModel& model, Definitions* definitions, WorkBudget* budget)
    : file(file)
    , model(model)
    , definitions(definitions)
    , ownBudget(WorkBudget::ForFile(file.size))
    , budget(budget ? budget : &ownBudget)
    , translator(this->file, model, this->budget)
{
}

// Damage is shown where it is met: on a line of its own when no line is open,
// otherwise as a block comment inside the open line so that the line keeps
// its shape. Both read "bad data: <what> at 0x<offset>".
void ListingWriter::BadData(const char* what, uint64_t offset, std::string& out)
{
    ++totals.damaged;
    const bool ownLine = atLineStart(out);
    out += ownLine ? "    // bad data: " : "/* bad data: ";
    out += what;
    out += " at ";
    AppendHex0x(out, offset);
    out += ownLine ? "\r\n" : " */";
}

// True, after marking the listing once, when the file's work budget is gone.
bool ListingWriter::OutOfBudget(size_t offset, std::string& out)
{
    if (!budget->Exhausted())
        return false;
    BadData("listing cut short: the file asks for more work than its size allows", offset, out);
    return true;
}

void ListingWriter::AppendString(uint32_t index, std::string& out)
{
    if (index < model.strings.size()) {
        out += model.strings[index].data;
        return;
    }
    std::string what = "string index ";
    AppendHex0x(what, index);
    ++totals.damaged;
    out += "/* bad data: " + what + " */";
}

void ListingWriter::AppendTypeName(uint32_t index, std::string& out)
{
    if (index < model.types.size()) {
        out += model.types[index].name;
        return;
    }
    std::string what = "type index ";
    AppendHex0x(what, index);
    ++totals.damaged;
    out += "/* bad data: " + what + " */";
}

void ListingWriter::AppendInterfaces(uint32_t offset, std::string& out)
{
    ByteReader list(file.data, file.size, offset);
    const uint32_t count = list.u4();
    if (!list.hasRoomFor(count, 2)) {
        BadData("type_list", offset, out);
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (i % 64 == 63 && Overspent(out)) {
            BadData("type_list far longer than the file allows", offset, out);
            return;
        }
        if (i > 0)
            out += ", ";
        AppendTypeName(list.u2(), out);
    }
}

void ListingWriter::WriteClass(uint32_t classIndex, std::string& out)
{
    ClassEntry& c = model.classes[classIndex];
    ++totals.classes;
    accounted = out.size();

    out += "/* Original source file: ";
    if (c.source_file_idx == NO_INDEX)
        out += "unknown...";
    else
        AppendString(c.source_file_idx, out);
    out += " */\r\n\r\n";

    out += "<DEF_CLASS>";
    WriteClassAccessFlags(out, c.access_flags);
    out += "class ";
    AppendTypeName(c.class_idx, out);
    if (c.superclass_idx != NO_INDEX
        && !(c.superclass_idx < model.types.size() && model.types[c.superclass_idx].name.empty())) {
        out += " extends ";
        AppendTypeName(c.superclass_idx, out);
    }
    if (c.interfaces_off != 0) {
        out += " implements ";
        AppendInterfaces(c.interfaces_off, out);
    }
    out += "\r\n<DEF_CLASS_START>{ \r\n";
    const uint64_t classDefAt = uint64_t(model.header.class_defs_off) + 32 * uint64_t(classIndex);
    if (OutOfBudget(classDefAt, out)) {
        out += "<DEF_CLASS_END>}\r";
        Account(out);
        return;
    }

    AnnotationsDirectory directory;
    const AnnotationsDirectory* dir = nullptr;
    if (c.annotations_off != 0 && ReadAnnotationsDirectory(c.annotations_off, directory, out)) {
        dir = &directory;
        if (directory.class_annotations_off != 0)
            WriteAnnotationSet(directory.class_annotations_off, out);
    }

    if (c.classDataDamaged)
        BadData("class_data_item", c.class_data_off, out);
    if (c.classData) {
        // The four lists follow one another through one cursor; a damaged list
        // sets it to 0, since the lists after it can no longer be found.
        ClassDataInfo& data = *c.classData;
        if (data.static_fields_size != 0)
            WriteFields(data, data.static_fields_size, true, c.static_values_off, dir, out);
        if (data.cursor != 0 && data.instance_fields_size != 0)
            WriteFields(data, data.instance_fields_size, false, 0, dir, out);
        if (data.cursor != 0 && data.direct_methods_size != 0)
            WriteMethods(data, data.direct_methods_size, true, classIndex, dir, out);
        if (data.cursor != 0 && data.virtual_methods_size != 0)
            WriteMethods(data, data.virtual_methods_size, false, classIndex, dir, out);
    }
    out += "<DEF_CLASS_END>}\r";
    Account(out);
}

bool ListingWriter::ReadAnnotationsDirectory(uint32_t offset, AnnotationsDirectory& dir, std::string& out)
{
    ByteReader r(file.data, file.size, offset);
    dir.class_annotations_off = r.u4();
    dir.fields_size = r.u4();
    dir.annotated_methods_size = r.u4();
    dir.annotated_parameters_size = r.u4();
    if (r.failed()) {
        BadData("annotations_directory_item", offset, out);
        return false;
    }
    const uint64_t entries =
        uint64_t(dir.fields_size) + dir.annotated_methods_size + dir.annotated_parameters_size;
    if (!r.hasRoomFor(entries, 8)) {
        // The lists run past the end: keep the class annotations, drop the lists.
        BadData("annotations_directory_item", offset, out);
        dir.fields_size = dir.annotated_methods_size = dir.annotated_parameters_size = 0;
        return true;
    }
    budget->Spend(int64_t(entries) * 8);
    const uint32_t first = offset + 16;
    dir.fieldAnnotationsOff = dir.fields_size ? first : 0;
    dir.methodAnnotationsOff = dir.annotated_methods_size ? first + 8 * dir.fields_size : 0;
    dir.parameterAnnotationsOff =
        dir.annotated_parameters_size ? first + 8 * (dir.fields_size + dir.annotated_methods_size) : 0;
    auto readList = [&](uint32_t count, Entries& list) {
        list.resize(count);
        for (auto& entry : list) {
            entry.first = r.u4();
            entry.second = r.u4();
        }
        std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    };
    readList(dir.fields_size, dir.fieldEntries);
    readList(dir.annotated_methods_size, dir.methodEntries);
    readList(dir.annotated_parameters_size, dir.parameterEntries);
    return true;
}

void ListingWriter::WriteAnnotationSet(uint32_t offset, std::string& out)
{
    ByteReader set(file.data, file.size, offset);
    const uint32_t size = set.u4();
    if (set.failed() || !set.hasRoomFor(size, 4)) {
        BadData("annotation_set_item", offset, out);
        return;
    }
    if (size == 0)
        return;
    out += "    /*\r\n";
    for (uint32_t i = 0; i < size; ++i) {
        if (Overspent(out)) {
            if (!atLineStart(out))
                out += "\r\n";
            BadData("annotation_set_item far longer than the file allows", offset, out);
            break;
        }
        const uint32_t itemOff = set.u4();
        ByteReader item(file.data, file.size, itemOff);
        const uint8_t visibility = item.u1();
        const uint32_t typeIdx = item.uleb128();
        const uint32_t count = item.uleb128();
        if (item.failed()) {
            BadData("annotation_item", itemOff, out);
            continue;
        }
        switch (visibility) {
        case 0: out += "    - VISIBILITY_BUILD annotation\r\n"; break;
        case 1: out += "    - VISIBILITY_RUNTIME annotation\r\n"; break;
        case 2: out += "    - VISIBILITY_SYSTEM annotation\r\n"; break;
        default: break;
        }
        out += "      Type of annotation: ";
        AppendTypeName(typeIdx, out);
        out += "\r\n";
        bool ok = true;
        WriteAnnotationElements(item, count, "      ", out, 0, &ok);
    }
    out += "    */\r\n";
}

// Elements of an annotation: "<indent><name> = <value>" lines. A damaged
// element ends the annotation, since nothing after it can be located.
void ListingWriter::WriteAnnotationElements(ByteReader& at, uint32_t count, const char* indent, std::string& out,
                                            int depth, bool* ok)
{
    for (uint32_t e = 0; e < count; ++e) {
        const size_t elementAt = at.offset();
        if (Overspent(out)) {
            if (!atLineStart(out))
                out += "\r\n";
            BadData("annotation far longer than the file allows", elementAt, out);
            *ok = false;
            return;
        }
        const uint32_t nameIdx = at.uleb128();
        const uint8_t typeByte = at.u1();
        if (at.failed()) {
            if (!atLineStart(out))
                out += "\r\n";
            BadData("annotation_element", elementAt, out);
            *ok = false;
            return;
        }
        out += indent;
        AppendString(nameIdx, out);
        out += " = ";
        const bool valueOk = WriteEncodedValue(at, typeByte, out, depth);
        out += "\r\n";
        if (!valueOk) {
            *ok = false;
            return;
        }
    }
}

bool ListingWriter::WriteEncodedValue(ByteReader& at, uint8_t typeByte, std::string& out, int depth)
{
    const size_t valueAt = at.offset() - 1;
    if (depth > kMaxValueDepth) {
        BadData("encoded_value nested too deeply", valueAt, out);
        return false;
    }
    const unsigned valueType = typeByte & 0x1F;
    const unsigned valueArg = typeByte >> 5;
    const unsigned n = valueArg + 1;
    auto damaged = [&] {
        BadData("encoded_value", valueAt, out);
        return false;
    };

    switch (valueType) {
    case 0x00: {  // VALUE_BYTE
        const int8_t v = int8_t(at.u1());
        if (at.failed())
            return damaged();
        AppendDecimal(out, v);
        return true;
    }
    case 0x02:    // VALUE_SHORT
    case 0x04: {  // VALUE_INT
        const uint64_t raw = readBytes(at, n);
        if (at.failed())
            return damaged();
        AppendDecimal(out, int32_t(signExtend(raw, n)));
        return true;
    }
    case 0x03: {  // VALUE_CHAR
        const uint64_t raw = readBytes(at, n);
        if (at.failed())
            return damaged();
        AppendUnsigned(out, uint32_t(raw));
        return true;
    }
    case 0x06: {  // VALUE_LONG
        const uint64_t raw = readBytes(at, n);
        if (at.failed())
            return damaged();
        AppendDecimal(out, signExtend(raw, n));
        return true;
    }
    case 0x10: {  // VALUE_FLOAT: the high-order bytes, zero-extended to the right
        const uint64_t raw = readBytes(at, n);
        if (at.failed())
            return damaged();
        const uint32_t bits = n <= 4 ? uint32_t(raw << (8 * (4 - n))) : uint32_t(raw >> (8 * (n - 4)));
        float value;
        std::memcpy(&value, &bits, sizeof value);
        appendGeneral(out, double(value));
        return true;
    }
    case 0x11: {  // VALUE_DOUBLE
        const uint64_t raw = readBytes(at, n);
        if (at.failed())
            return damaged();
        const uint64_t bits = raw << (8 * (8 - n));
        double value;
        std::memcpy(&value, &bits, sizeof value);
        appendGeneral(out, value);
        return true;
    }
    case 0x17: {  // VALUE_STRING, raw bytes: a line feed in it breaks the listing line
        const uint32_t index = uint32_t(readBytes(at, n));
        if (at.failed())
            return damaged();
        out += '"';
        AppendString(index, out);
        out += '"';
        return true;
    }
    case 0x18: {  // VALUE_TYPE
        const uint32_t index = uint32_t(readBytes(at, n));
        if (at.failed())
            return damaged();
        AppendTypeName(index, out);
        return true;
    }
    case 0x1A: {  // VALUE_METHOD
        const uint32_t index = uint32_t(readBytes(at, n));
        if (at.failed())
            return damaged();
        if (index >= model.methods.size()) {
            BadData("method index", valueAt, out);
            return true;
        }
        AppendTypeName(model.methods[index].class_idx, out);
        out += ": ";
        AppendString(model.methods[index].name_idx, out);
        return true;
    }
    case 0x1B: {  // VALUE_ENUM
        const uint32_t index = uint32_t(readBytes(at, n));
        if (at.failed())
            return damaged();
        if (index >= model.fields.size()) {
            BadData("field index", valueAt, out);
            return true;
        }
        const FieldEntry& f = model.fields[index];
        AppendString(f.name_idx, out);
        out += ";   // type: ";
        AppendTypeName(f.type_idx, out);
        out += ", class: ";
        AppendTypeName(f.class_idx, out);
        return true;
    }
    case 0x1C: {  // VALUE_ARRAY
        const uint32_t size = at.uleb128();
        if (at.failed())
            return damaged();
        if (size >= 2)
            out += " {\r\n       ";
        for (uint32_t i = 0; i < size; ++i) {
            if (Overspent(out)) {
                BadData("encoded_array far longer than the file allows", valueAt, out);
                return false;
            }
            if (i > 0)
                out += ",\r\n       ";
            const uint8_t elementType = at.u1();
            if (at.failed())
                return damaged();
            if (!WriteEncodedValue(at, elementType, out, depth + 1))
                return false;
        }
        if (size >= 2)
            out += ";\r\n    }";
        return true;
    }
    case 0x1D: {  // VALUE_ANNOTATION
        const uint32_t typeIdx = at.uleb128();
        const uint32_t count = at.uleb128();
        if (at.failed())
            return damaged();
        out += "   Type of annotation: ";
        AppendTypeName(typeIdx, out);
        out += "\r\n";
        bool ok = true;
        WriteAnnotationElements(at, count, "        ", out, depth + 1, &ok);
        return ok;
    }
    case 0x1E:  // VALUE_NULL
        out += "NULL";
        return true;
    case 0x1F:  // VALUE_BOOLEAN: the value is the argument itself
        out += valueArg ? "true" : "false";
        return true;
    case 0x15:  // VALUE_METHOD_TYPE
    case 0x16:  // VALUE_METHOD_HANDLE
        if (!at.skip(n))
            return damaged();
        out += valueType == 0x15 ? "unknown_15..." : "unknown_16...";
        return true;
    case 0x19:  // VALUE_FIELD: nothing for the listing
        if (!at.skip(n))
            return damaged();
        qDebug("manca roba");
        return true;
    case 0x01: out += "unknown_1..."; return true;
    case 0x05: out += "unknown_5..."; return true;
    case 0x12: out += "unknown_12..."; return true;
    case 0x13: out += "unknown_13..."; return true;
    case 0x14: out += "unknown_14..."; return true;
    default:  // 0x07 to 0x0F: undefined codes without payload
        qDebug("manca roba");
        return true;
    }
}

// Static and instance fields read alike; static ones may have initial values
// and instance ones introduce their annotations with a line of their own.
void ListingWriter::WriteFields(ClassDataInfo& data, uint32_t count, bool isStatic, uint32_t staticValuesOff,
                                const AnnotationsDirectory* dir, std::string& out)
{
    out += isStatic ? "\r\n    //    Static fields\r\n" : "\r\n    //   Instance fields\r\n";
    ByteReader cursor(file.data, file.size, data.cursor);
    ByteReader values(file.data, file.size, staticValuesOff);
    bool valuesReadable = isStatic && staticValuesOff != 0;
    uint32_t valueCount = 0;
    uint32_t f = 0;
    for (uint32_t k = 0; k < count; ++k) {
        const size_t entryAt = cursor.offset();
        f += cursor.uleb128();
        const uint32_t flags = cursor.uleb128();
        if (cursor.failed() || OutOfBudget(entryAt, out)) {
            if (cursor.failed())
                BadData("class_data_item", entryAt, out);
            data.cursor = 0;
            return;
        }
        out += "    ";
        WriteFieldAccessFlags(out, flags);
        const bool known = f < model.fields.size();
        if (known) {
            AppendTypeName(model.fields[f].type_idx, out);
            out += ' ';
            AppendString(model.fields[f].name_idx, out);
            MarkFieldDefined(f);
        } else {
            BadData("field index", entryAt, out);
        }
        if (valuesReadable) {
            if (k == 0) {
                valueCount = values.uleb128();
                if (values.failed()) {
                    BadData("encoded_array_item", staticValuesOff, out);
                    valuesReadable = false;
                }
            }
            if (valuesReadable && k < valueCount) {
                const uint8_t typeByte = values.u1();
                out += " = ";
                if (values.failed()) {
                    BadData("encoded_array_item", staticValuesOff, out);
                    valuesReadable = false;
                } else if (!WriteEncodedValue(values, typeByte, out)) {
                    valuesReadable = false;
                }
            }
        }
        out += ";\r\n";
        if (dir && known) {
            for (auto [it, end] = entriesFor(dir->fieldEntries, f); it != end; ++it) {
                if (!isStatic) {
                    out += "    //   The ";
                    AppendString(model.fields[f].name_idx, out);
                    out += " field has an annotation:\r\n";
                }
                WriteAnnotationSet(it->second, out);
            }
        }
        MaybeSpill(out);
    }
    data.cursor = uint32_t(cursor.offset());
}

void ListingWriter::WriteMethods(ClassDataInfo& data, uint32_t count, bool direct, uint32_t classIndex,
                                 const AnnotationsDirectory* dir, std::string& out)
{
    out += direct ? "\r\n    //    Direct methods\r\n" : "\r\n    //    Virtual methods\r\n";
    ByteReader cursor(file.data, file.size, data.cursor);
    uint32_t m = 0;
    for (uint32_t k = 0; k < count; ++k) {
        const size_t entryAt = cursor.offset();
        m += cursor.uleb128();
        const uint32_t flags = cursor.uleb128();
        const uint32_t codeOff = cursor.uleb128();
        if (cursor.failed() || OutOfBudget(entryAt, out)) {
            if (cursor.failed())
                BadData("class_data_item", entryAt, out);
            data.cursor = 0;
            return;
        }
        if (direct && (flags & 0x10000))
            out += "    //    Constructor\r\n";
        WriteMethod(m, flags, codeOff, entryAt, classIndex, dir, out);
        MaybeSpill(out);
    }
    data.cursor = uint32_t(cursor.offset());
}

void ListingWriter::WriteMethod(uint32_t m, uint32_t flags, uint32_t codeOff, size_t entryAt, uint32_t classIndex,
                                const AnnotationsDirectory* dir, std::string& out)
{
    ++totals.methods;

    out += "<DEF_METHOD>    ";
    WriteMethodAccessFlags(out, flags);
    const bool known = m < model.methods.size() && model.methods[m].proto_idx < model.protos.size();
    const ProtoEntry* proto = known ? &model.protos[model.methods[m].proto_idx] : nullptr;
    if (known) {
        AppendTypeName(proto->return_type_idx, out);
        out += ' ';
        AppendString(model.methods[m].name_idx, out);
        MarkMethodDefined(m);
    } else {
        BadData(m < model.methods.size() ? "proto index" : "method index", entryAt, out);
    }
    out += '(';

    if (codeOff == 0) {
        if (proto && proto->parameterText)
            out += *proto->parameterText;
        out += ")\r\n    { }\r\n";
        return;
    }

    CodeItemHead code;
    code.offset = codeOff;
    ByteReader head(file.data, file.size, codeOff);
    code.registers_size = head.u2();
    code.ins_size = head.u2();
    code.outs_size = head.u2();
    code.tries_size = head.u2();
    code.debug_info_off = head.u4();
    code.insns_size = head.u4();
    if (head.failed() || !head.hasRoomFor(code.insns_size, 2)) {
        out += ")\r\n    {\r\n";
        BadData("code_item", codeOff, out);
        out += "    }\r\n\r\n";
        return;
    }

    ResetRegisters();
    if (known)
        NameRegisters(code, flags, m, out);
    out += ")\r\n    {\r\n";

    if (dir && known) {
        for (auto [it, end] = entriesFor(dir->methodEntries, m); it != end; ++it)
            WriteAnnotationSet(it->second, out);
        for (auto [it, end] = entriesFor(dir->parameterEntries, m); it != end; ++it) {
            ByteReader refs(file.data, file.size, it->second);
            const uint32_t size = refs.u4();
            if (refs.failed() || !refs.hasRoomFor(size, 4)) {
                BadData("annotation_set_ref_list", it->second, out);
                continue;
            }
            for (uint32_t i = 0; i < size; ++i) {
                const uint32_t setOff = refs.u4();
                if (setOff != 0)
                    WriteAnnotationSet(setOff, out);
            }
        }
    }

    const TranslationResult body = translator.TranslateMethodBody(regs, code, classIndex, out);
    totals.instructions += body.instructions;
    totals.damaged += body.damaged;
    out += "    }\r\n\r\n";
}

void ListingWriter::NameRegisters(const CodeItemHead& code, uint32_t accessFlags, uint32_t methodIndex,
                                  std::string& out)
{
    const ProtoEntry& proto = model.protos[model.methods[methodIndex].proto_idx];
    const auto isWide = [&](uint16_t type) {
        const std::string& name = model.types[type].name;
        return name == "long" || name == "double";
    };
    int64_t occupied = 0;
    for (uint16_t type : proto.parameterTypes)
        occupied += isWide(type) ? 2 : 1;

    ByteReader debug(file.data, file.size, code.debug_info_off);
    uint32_t debugNames = 0;
    if (code.debug_info_off != 0) {
        debug.uleb128();  // line_start
        debugNames = debug.uleb128();
        if (debug.failed())
            debugNames = 0;
    }

    const auto store = [&](int64_t r, const std::string& name) {
        if (r >= 0 && r < 256)
            regs[size_t(r)].name = name;
    };
    const int64_t firstParameter = int64_t(code.registers_size) - occupied;
    int64_t r = firstParameter;
    std::string name;
    for (size_t k = 0; k < proto.parameterTypes.size(); ++k) {
        const uint16_t type = proto.parameterTypes[k];
        uint32_t nameIdx = NO_INDEX;
        if (k < debugNames) {
            nameIdx = debug.uleb128p1();
            if (debug.failed()) {
                debugNames = 0;
                nameIdx = NO_INDEX;
            }
        }
        if (nameIdx != NO_INDEX && nameIdx < model.strings.size())
            name = model.strings[nameIdx].data;
        else
            name = "p" + std::to_string(k + 1);
        store(r, name);
        if (isWide(type))
            store(r + 1, name);
        if (k > 0)
            out += ", ";
        out += model.types[type].name;
        out += ' ';
        out += name;
        r += isWide(type) ? 2 : 1;
    }
    if (!(accessFlags & 0x0008))
        store(firstParameter - 1, "this");
}

// Every register starts each method with its plain name "v<n>", its
// debug-information names too, so that no name of one method shows in another
// (and a listing does not depend on the methods written before it). Names are
// compared before they are assigned: most already hold.
void ListingWriter::ResetRegisters()
{
    for (size_t e = 0; e < regs.size(); ++e) {
        if (!regs.isTouched(e))
            continue;
        RegisterEntry& entry = regs[e];
        const std::string& plain = PlainRegisterName(e);
        for (std::string* name : {&entry.name, &entry.localName, &entry.savedName}) {
            if (*name != plain)
                *name = plain;
        }
    }
    regs.clearTouched();
}

void ListingWriter::MarkFieldDefined(uint32_t field)
{
    if (definitions)
        definitions->fields.push_back(field);
    else
        model.fields[field].notDefined = false;
}

void ListingWriter::MarkMethodDefined(uint32_t method)
{
    if (definitions)
        definitions->methods.push_back(method);
    else
        model.methods[method].notDefined = false;
}

} // namespace corvane
