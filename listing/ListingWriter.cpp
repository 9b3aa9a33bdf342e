/*
 * Writes one class of a DEX file as listing text, appended to the caller's string. WriteClass sets
 * the order: source file row, class line, class annotations, the four member lists, closing brace.
 * Each row is announced with context.Mark just before its text, and references notes at which
 * position a type, field or method is defined or used. The context carries names, budget and
 * statistics, and is shared with the annotation writer and the translator. Unreadable data becomes
 * a BadData note in the text, and the braces are still closed.
 */
#include "listing/ListingWriter.h"

#include "dex/Annotations.h"
#include "dex/DebugInfoReader.h"
#include "listing/AccessFlagWords.h"
#include "structure/StructuredMethod.h"

#include <algorithm>

namespace corvane {

namespace {

// Access flag bits of the DEX format, ACC_CONSTRUCTOR and ACC_STATIC.
constexpr uint32_t kConstructorFlag = 0x10000;
constexpr uint32_t kStaticFlag = 0x0008;

} // namespace

// Joins the marks entry by entry up to the shorter length and never grows this side: {1,0} joined
// with {0,1,1} gives {1,1}.
MemberDefinitions& MemberDefinitions::operator|=(const MemberDefinitions& other)
{
    for (size_t f = 0; f < fields.size() && f < other.fields.size(); ++f)
        fields[f] = fields[f] || other.fields[f];
    for (size_t m = 0; m < methods.size() && m < other.methods.size(); ++m)
        methods[m] = methods[m] || other.methods[m];
    return *this;
}

ListingWriter::ListingWriter(ByteView file, const Names& names, WorkBudget* budget)
    : ListingWriter(file, names, nullptr, budget)
{
}

// The temporary Names only fills the parameter. As own is not null, the context is built from
// *ownNames, which belongs to this object.
ListingWriter::ListingWriter(ByteView file, const DexModel& model, WorkBudget* budget)
    : ListingWriter(file, Names(model), std::make_unique<Names>(model), budget)
{
}

// Later initialisers read earlier members, so the class has to declare ownNames and ownBudget
// before context, and context before annotations and translator. A null budget selects ownBudget,
// sized from the file.
ListingWriter::ListingWriter(ByteView file, const Names& names, std::unique_ptr<const Names> own, WorkBudget* budget)
    : ownNames(std::move(own))
    , ownBudget(WorkBudget::ForFile(file.size))
    , context(file, ownNames ? *ownNames : names, budget ? budget : &ownBudget)
    , annotations(context)
    , translator(file, context.names, context.budget)
{
    // WriteFields and WriteMethod set entries of defined after checking the index against the
    // model alone, so it must have the model's sizes before the first class is written.
    defined.Resize(context.model);
    context.recorder = &references;
    translator.RecordReferencesIn(&references);
}

// Called after each complete field or method, so text is handed over only between members and may
// hold just part of a class.
void ListingWriter::MaybeSpill(std::string& out)
{
    context.Account(out);
    if (spill && out.size() >= spillThreshold) {
        // The marks are settled while the text they belong to is still in out. Once spill has
        // taken it, counting starts again.
        references.Settle(out, RowRecorder::Text::Leaves);
        spill(out);
        context.StartCounting(out);
    } else if (references.recordsRows()) {
        // What a member's rows are is settled after the member, so that a
        // large class never holds all of its marks at once.
        references.Settle(out, RowRecorder::Text::Stays);
    }
}

// Writes the names of a type_list, a 32-bit count followed by 16-bit type indices. A count whose
// entries cannot fit in the file is refused before the loop. All uses are recorded at lineStart,
// the start of the class row, not where each name stands.
void ListingWriter::AppendInterfaces(uint32_t offset, size_t lineStart, std::string& out)
{
    ByteReader list(context.file, offset);
    const uint32_t count = list.u4();
    if (!list.hasRoomFor(count, 2)) {
        context.BadData("type_list", offset, out);
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        // The budget is asked about before the 64th, 128th and so on entry, so a list of up to 63
        // never pays for the test.
        if (i % 64 == 63 && context.Overspent(out)) {
            context.BadData("type_list far longer than the file allows", offset, out);
            return;
        }
        if (i > 0)
            out += ", ";
        const uint16_t type = list.u2();
        // An index outside the type table records no use, but still goes to AppendTypeName so that
        // the list keeps its place for it.
        if (type < context.model.types.size())
            references.Use({TargetKind::Type, type}, lineStart);
        context.AppendTypeName(type, out);
    }
}

// "/* Original source file: ... */", an empty line, then the class line with
// its flags, superclass and interfaces, and the opening brace.
void ListingWriter::WriteClassLine(const ClassEntry& c, std::string& out)
{
    const DexModel& model = context.model;
    context.Mark(RowRole::SourceFile, out);
    out += "/* Original source file: ";
    if (c.source_file_idx == NO_INDEX)
        out += "unknown...";
    else
        context.AppendString(c.source_file_idx, out);
    out += " */\r\n";
    context.Mark(RowRole::Blank, out);
    out += "\r\n";

    // Taken before the marker is appended, so the references of this row point at its first byte.
    const size_t lineStart = out.size();
    context.Mark(RowRole::ClassLine, out);
    if (c.class_idx < model.types.size())
        references.Define({TargetKind::Type, c.class_idx}, lineStart);
    // The marker must be the first thing in the row: MarkerAt recognises one only at position 0,
    // and this one makes the reader class the row as a heading.
    out += kClassMarker;
    WriteClassAccessFlags(out, c.access_flags);
    out += "class ";
    context.AppendTypeName(c.class_idx, out);
    // "extends" is left out when there is no superclass or its name is empty. An index outside the
    // table still gets it, followed by whatever AppendTypeName writes for such an index.
    if (c.superclass_idx != NO_INDEX
        && !(c.superclass_idx < model.types.size() && context.names.TypeName(c.superclass_idx).empty())) {
        out += " extends ";
        if (c.superclass_idx < model.types.size())
            references.Use({TargetKind::Type, c.superclass_idx}, lineStart);
        context.AppendTypeName(c.superclass_idx, out);
    }
    if (c.interfaces_off != 0) {
        out += " implements ";
        AppendInterfaces(c.interfaces_off, lineStart, out);
    }
    out += kLineEnd;
    context.Mark(RowRole::ClassBrace, out);
    out += kClassStartMarker;
    out += "{ \r\n";
}

// classIndex must be below the number of classes, as it is used unchecked. Counting and reference
// recording begin before the first row and are closed after the last, so nothing may be appended
// outside that span.
void ListingWriter::WriteClass(uint32_t classIndex, std::string& out)
{
    const ClassEntry& c = context.model.classes[classIndex];
    ++context.stats.classes;
    context.StartCounting(out);
    references.StartClass(out.size());
    WriteClassLine(c, out);

    // File position of this class_def_item, each being 32 bytes: with class_defs_off 0x200 and
    // classIndex 3 it is 0x260. The 64-bit arithmetic keeps a large offset from wrapping.
    const uint64_t classDefAt = uint64_t(context.model.header.class_defs_off) + 32 * uint64_t(classIndex);
    // When the budget is gone, annotations and members are skipped, but the closing brace below is
    // still written.
    if (!context.OutOfBudget(classDefAt, out)) {
        AnnotationsDirectory storage;
        const AnnotationsDirectory* dir = ReadDirectory(c, storage, out);
        // Damage and presence are tested separately, so a class can get the note and still list
        // the members that were read.
        if (c.classDataDamaged)
            context.BadData("class_data_item", c.class_data_off, out);
        if (c.classData)
            WriteMembers(classIndex, dir, out);
    }
    context.Mark(RowRole::ClassBrace, out);
    out += kClassEndMarker;
    // There is no line feed here: the reader starts a new line after each one and would show an
    // empty row below the brace.
    out += "}\r";
    context.Account(out);
    lastReferences = references.FinishClass(out);
}

// The class's annotations directory, with the class annotations written; null
// when the class has none or its head cannot be read.
const AnnotationsDirectory* ListingWriter::ReadDirectory(const ClassEntry& c, AnnotationsDirectory& storage,
                                                         std::string& out)
{
    if (c.annotations_off == 0)
        return nullptr;
    AnnotationsDirectoryReading reading = ReadAnnotationsDirectory(context.file, c.annotations_off);
    if (reading.damaged)
        context.BadData("annotations_directory_item", c.annotations_off, out);
    // A damaged directory may still hold a readable part. It is then used after the note, and only
    // an undamaged one is charged to the budget by its entries.
    if (!reading.directory)
        return nullptr;
    if (!reading.damaged)
        context.budget->Spend(int64_t(reading.listedEntries) * 8);
    storage = std::move(*reading.directory);
    if (storage.classAnnotationsOffset != 0)
        annotations.WriteAnnotationSet(storage.classAnnotationsOffset, out);
    // The pointer leads into the caller's storage, so it is valid only while that lives;
    // WriteClass keeps it until the members are written.
    return &storage;
}

// The four lists follow one another through one reader; once one stops, the
// lists after it are left out.
void ListingWriter::WriteMembers(uint32_t classIndex, const AnnotationsDirectory* dir, std::string& out)
{
    const ClassEntry& c = context.model.classes[classIndex];
    ClassDataReader data(context.file, *c.classData);
    const ClassDataInfo& sizes = data.sizes();
    // Cleared once per class and not per list, so that a method found in both the direct and the
    // virtual list is noticed.
    methodsListed.clear();
    // Entries have variable length, so the start of a list is known only after the one before it
    // has been read to its end.
    bool going = true;
    if (sizes.static_fields_size != 0)
        going = WriteFields(data, sizes.static_fields_size, true, c.static_values_off, dir, out);
    if (going && sizes.instance_fields_size != 0)
        going = WriteFields(data, sizes.instance_fields_size, false, 0, dir, out);
    if (going && sizes.direct_methods_size != 0)
        going = WriteMethods(data, sizes.direct_methods_size, true, classIndex, dir, out);
    if (going && sizes.virtual_methods_size != 0)
        WriteMethods(data, sizes.virtual_methods_size, false, classIndex, dir, out);
}

// Static and instance fields read alike; static ones may have initial values
// and instance ones introduce their annotations with a line of their own.
bool ListingWriter::WriteFields(ClassDataReader& data, uint32_t count, bool isStatic, uint32_t staticValuesOff,
                                const AnnotationsDirectory* dir, std::string& out)
{
    const DexModel& model = context.model;
    WriteSectionTitle(isStatic ? "    //    Static fields\r\n" : "    //   Instance fields\r\n", out);
    // Indices are stored as differences from the entry before and start afresh in each list: 5, 2,
    // 1 stand for 5, 7, 8.
    data.StartList();
    // Built even when the offset is 0; valuesReadable then keeps it from being read.
    ByteReader values(context.file, staticValuesOff);
    bool valuesReadable = isStatic && staticValuesOff != 0;
    uint32_t valueCount = 0;
    for (uint32_t k = 0; k < count; ++k) {
        // Taken before NextField moves the reader, so that a note names the start of the entry.
        const size_t entryAt = data.offset();
        const std::optional<EncodedField> field = data.NextField();
        if (!field) {
            context.BadData("class_data_item", entryAt, out);
            return false;
        }
        if (context.OutOfBudget(entryAt, out))
            return false;
        const uint32_t f = field->fieldIndex;
        context.Mark(RowRole::Field, out);
        if (f < model.fields.size())
            references.Define({TargetKind::Field, f}, out.size());
        out += "    ";
        WriteFieldAccessFlags(out, field->accessFlags);
        const bool known = f < model.fields.size();
        if (known) {
            context.AppendTypeName(model.fields[f].type_idx, out);
            out += ' ';
            context.AppendFieldName(f, out);
            defined.fields[f] = true;
        } else {
            context.BadData("field index", entryAt, out);
        }
        // Called for static fields with an unknown index too: values are matched to fields by
        // order alone, and skipping one would give its value to the next field.
        if (valuesReadable)
            WriteStaticValue(values, k, staticValuesOff, valuesReadable, valueCount, out);
        out += ";\r\n";
        // One field may have several directory entries, and all of them are written.
        if (dir && known) {
            for (auto [it, end] = AnnotationsDirectory::EntriesFor(dir->fieldEntries, f); it != end; ++it) {
                context.Mark(RowRole::Annotation, out);
                if (!isStatic) {
                    out += "    //   The ";
                    context.AppendFieldName(f, out);
                    out += " field has an annotation:\r\n";
                }
                annotations.WriteAnnotationSet(it->second, out);
            }
        }
        MaybeSpill(out);
    }
    return true;
}

// " = <value>" for static field k from the class's encoded_array_item, while
// it lasts; the first field reads the array's size.
void ListingWriter::WriteStaticValue(ByteReader& values, uint32_t k, uint32_t staticValuesOff, bool& readable,
                                     uint32_t& valueCount, std::string& out)
{
    // The size stands before the first value, so calls must begin with k = 0 and go up by one.
    // With a size of 2 and three static fields, the first two get values and the third gets none.
    if (k == 0) {
        valueCount = values.uleb128();
        if (values.failed()) {
            context.BadData("encoded_array_item", staticValuesOff, out);
            readable = false;
        }
    }
    if (!readable || k >= valueCount)
        return;
    const uint8_t typeByte = values.u1();
    out += " = ";
    if (values.failed()) {
        context.BadData("encoded_array_item", staticValuesOff, out);
        // After a failure the reader's position means nothing, so this flag stops values for the
        // remaining fields while the fields themselves are still listed.
        readable = false;
    } else if (!annotations.WriteEncodedValue(values, typeByte, out)) {
        readable = false;
    }
}

bool ListingWriter::WriteMethods(ClassDataReader& data, uint32_t count, bool direct, uint32_t classIndex,
                                 const AnnotationsDirectory* dir, std::string& out)
{
    WriteSectionTitle(direct ? "    //    Direct methods\r\n" : "    //    Virtual methods\r\n", out);
    data.StartList();
    for (uint32_t k = 0; k < count; ++k) {
        const size_t entryAt = data.offset();
        const std::optional<EncodedMethod> method = data.NextMethod();
        if (!method) {
            context.BadData("class_data_item", entryAt, out);
            return false;
        }
        if (context.OutOfBudget(entryAt, out))
            return false;
        // Android refuses a class that lists one method twice (in both lists,
        // or twice in one): the second is shown, marked.
        if (std::find(methodsListed.begin(), methodsListed.end(), method->methodIndex) != methodsListed.end())
            context.BadData("class_data_item lists this method again", entryAt, out);
        methodsListed.push_back(method->methodIndex);
        if (direct && (method->accessFlags & kConstructorFlag)) {
            context.Mark(RowRole::ConstructorNote, out);
            out += "    //    Constructor\r\n";
        }
        WriteMethod(*method, classIndex, dir, out);
        MaybeSpill(out);
    }
    return true;
}

// Writes head and body in one of three forms: "{ }" without code, a note between braces when the
// code item cannot be read, or the translated body. The opening parenthesis is closed by the first
// form itself and by OpenBody for the others.
void ListingWriter::WriteMethod(const EncodedMethod& entry, uint32_t classIndex, const AnnotationsDirectory* dir,
                                std::string& out)
{
    const DexModel& model = context.model;
    const uint32_t m = entry.methodIndex;
    ++context.stats.methods;

    context.Mark(RowRole::MethodHead, out);
    if (m < model.methods.size())
        references.Define({TargetKind::Method, m}, out.size());
    out += kMethodMarker;
    out += "    ";
    WriteMethodAccessFlags(out, entry.accessFlags);
    // Naming a method needs a valid prototype too, so one with a bad proto index has its
    // definition recorded above but is not marked in defined.
    const bool known = m < model.methods.size() && model.methods[m].proto_idx < model.protos.size();
    const ProtoEntry* proto = known ? &model.protos[model.methods[m].proto_idx] : nullptr;
    if (known) {
        context.AppendTypeName(proto->return_type_idx, out);
        out += ' ';
        context.AppendMethodName(m, out);
        defined.methods[m] = true;
    } else {
        context.BadData(m < model.methods.size() ? "proto index" : "method index", entry.entryOffset, out);
    }
    out += '(';

    // An offset of 0 means no code, as for abstract and native methods. There are no registers to
    // name, so only the parameter types are written.
    if (entry.codeOffset == 0) {
        if (const std::string* parameters = proto ? context.names.ParameterTypes(model.methods[m].proto_idx) : nullptr)
            out += *parameters;
        out += ")\r\n";
        context.Mark(RowRole::MethodBrace, out);
        out += "    { }\r\n";
        return;
    }
    const std::optional<CodeItemHead> code = ReadCodeItemHead(context.file, entry.codeOffset);
    if (!code) {
        OpenBody(out);
        context.BadData("code_item", entry.codeOffset, out);
        CloseBody(out);
        return;
    }

    // regs is reused from method to method; without the reset, names of the previous method would
    // show up in this one.
    regs.ResetToPlainNames();
    // This also writes the parameter list, so it has to run between the "(" above and the ")" of
    // OpenBody. An unknown method keeps plain register names and empty parentheses.
    if (known)
        NameRegisters(*code, entry.accessFlags, m, out);
    OpenBody(out);
    if (dir && known)
        WriteMethodAnnotations(*dir, m, out);

    const TranslationResult body = structured
        ? structured->WriteBody(regs, *code, classIndex, m, out, &references)
        : translator.TranslateMethodBody(regs, *code, classIndex, m, out);
    context.stats.instructions += body.instructions;
    context.stats.damaged += body.damaged;
    CloseBody(out);
}

// Defined here, where StructuredMethodWriter is a complete type, as destroying the unique_ptr to
// it requires.
ListingWriter::~ListingWriter() = default;

StructureReport ListingWriter::structureReport() const
{
    return structured ? structured->report() : StructureReport{};
}

// Asking again for structured bodies keeps the present writer and its report; Plain discards both,
// and structureReport is then empty.
void ListingWriter::WriteBodies(MethodBodies bodies)
{
    if (bodies == MethodBodies::Plain)
        structured.reset();
    else if (!structured)
        structured = std::make_unique<StructuredMethodWriter>(context.file, context.names, translator, &references);
}

// The end of a method's head and the brace that opens its body.
void ListingWriter::OpenBody(std::string& out)
{
    out += ")\r\n";
    context.Mark(RowRole::MethodBrace, out);
    out += "    {\r\n";
}

// The brace that closes a method's body, and an empty line.
void ListingWriter::CloseBody(std::string& out)
{
    context.Mark(RowRole::MethodBrace, out);
    out += "    }\r\n";
    context.Mark(RowRole::Blank, out);
    out += "\r\n";
}

// An empty line, then the title of a list of members.
void ListingWriter::WriteSectionTitle(const char* title, std::string& out)
{
    context.Mark(RowRole::Blank, out);
    out += "\r\n";
    context.Mark(RowRole::Section, out);
    out += title;
}

// The method's own annotation sets, then those of its parameters.
void ListingWriter::WriteMethodAnnotations(const AnnotationsDirectory& dir, uint32_t methodIndex, std::string& out)
{
    for (auto [it, end] = AnnotationsDirectory::EntriesFor(dir.methodEntries, methodIndex); it != end; ++it)
        annotations.WriteAnnotationSet(it->second, out);
    // Each entry leads to a list with one set offset per parameter. An unreadable list is noted
    // and the next entry is tried; an offset of 0 is a parameter without annotations.
    for (auto [it, end] = AnnotationsDirectory::EntriesFor(dir.parameterEntries, methodIndex); it != end; ++it) {
        OffsetListReader refs(context.file, it->second);
        if (!refs.ok()) {
            context.BadData("annotation_set_ref_list", it->second, out);
            continue;
        }
        for (uint32_t i = 0; i < refs.size(); ++i) {
            const uint32_t setOffset = refs.Next();
            if (setOffset != 0)
                annotations.WriteAnnotationSet(setOffset, out);
        }
    }
}

// Names the parameter registers and writes the parameter list in one pass. Parameters take the
// last registers of the frame: with 5 registers and (int, long), occupied is 3, the int is in
// register 2, the long in 3 and 4, and "this" in 1. The method and proto indices must already be
// checked, as WriteMethod does with known.
void ListingWriter::NameRegisters(const CodeItemHead& code, uint32_t accessFlags, uint32_t methodIndex,
                                  std::string& out)
{
    const DexModel& model = context.model;
    const ProtoEntry& proto = model.protos[model.methods[methodIndex].proto_idx];
    int64_t occupied = 0;
    for (uint16_t type : proto.parameterTypes)
        occupied += IsWideType(model, type) ? 2 : 1;

    DebugInfoReader debug(context.file, code.debug_info_off);
    uint32_t debugNames = code.debug_info_off != 0 ? debug.parameterCount() : 0;

    const auto store = [&](int64_t r, const std::string& name) {
        // firstParameter is negative when damaged code declares fewer registers than its
        // parameters need, for example 1 - 3 = -2. Such registers are passed over, while the
        // parameter still appears in the head.
        if (r >= 0 && r < 256)
            regs[size_t(r)].name = name;
    };
    const int64_t firstParameter = int64_t(code.registers_size) - occupied;
    int64_t r = firstParameter;
    std::string name;
    for (size_t k = 0; k < proto.parameterTypes.size(); ++k) {
        const uint16_t type = proto.parameterTypes[k];
        uint32_t nameIndex = NO_INDEX;
        if (k < debugNames) {
            // Read for each parameter, even if a told name wins below, because the names come in
            // sequence. After a failure, debugNames = 0 stops further reading.
            nameIndex = debug.NextParameterName();
            if (!debug.ok()) {
                debugNames = 0;
                nameIndex = NO_INDEX;
            }
        }
        // A name from context.names comes first, then the debug information, then a made-up one.
        // Made-up names count parameters from 1, not registers: (long, int) gives p1 and p2.
        if (const std::string* told = context.names.ParameterName(methodIndex, uint32_t(k)))
            name = Escaped(*told);
        else if (nameIndex != NO_INDEX && nameIndex < model.strings.size())
            name = Escaped(model.strings[nameIndex].data);
        else
            name = "p" + std::to_string(k + 1);
        store(r, name);
        // Both halves of a wide value carry the same name, so either register reads as the
        // parameter.
        if (IsWideType(model, type))
            store(r + 1, name);
        if (k > 0)
            out += ", ";
        out += context.names.TypeName(type);
        out += ' ';
        out += name;
        r += IsWideType(model, type) ? 2 : 1;
    }
    // The receiver sits just below the first declared parameter. It is named for the body only and
    // does not appear in the head.
    if (!(accessFlags & kStaticFlag))
        store(firstParameter - 1, "this");
}

} // namespace corvane
