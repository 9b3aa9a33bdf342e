// bytecode/: what Dalvik bytecode is, apart from any file or listing: the
// opcode table, instructions decoded by format, and the payloads they point at.
//
// The opcode table: one row per opcode byte, from which the enum, the
// mnemonics, the sizes and the kinds of index are all expanded. Nothing else
// retypes this list.
#pragma once

#include <array>
#include <cstdint>

namespace corvane {

// Instruction formats of the Dalvik bytecode. The digits name the size in code
// units and the number of registers ('r' a range of them); the letter names the
// extra operand.
enum class Format : uint8_t {
    // k35c is three units with up to five registers and an index; k3rc is three units with a range
    // and an index. Each format needs a case both in formatInfo and in DecodeInstruction. Neither
    // switch has a default: a format left out of the first would report one unit and no operands,
    // and one left out of the second would leave the operand fields at their defaults.
    k10x, k12x, k11n, k11x, k10t, k20t, k22x, k21t, k21s, k21h, k21c,
    k23x, k22b, k22t, k22s, k22c, k30t, k32x, k31i, k31t, k31c, k35c,
    k3rc, k45cc, k4rcc, k51l,
};

// What the format alone settles, the same for every opcode that uses it. The OpcodeTable
// constructor copies these four values into each row, so a line of the opcode list names its
// format and does not repeat the size, register count, range flag or kind.
struct FormatInfo {
    // The opcode's own unit is counted too, so the code after an instruction begins at its address
    // plus this size.
    int size;           // code units, operands included
    // For k35c and k45cc this is the capacity of five, not the number in use; how many registers
    // one instruction really names is decoded into Instruction::argumentCount.
    int registerCount;  // register operands; 0 for the range formats, which name a first register and a count
    // With 3 in vAA and 16 in vCCCC the operands are v16, v17 and v18. The decoder stores the 3 as
    // argumentCount and the 16 as firstRegister and leaves the arguments array at zero.
    bool range;         // the registers are a range: vCCCC and the count in vAA
    // x means no extra operand; n, b, s, i and l are literals of 4, 8, 16, 32 and 64 bits; h is
    // the top 16 bits of a literal; c is an index; t is an offset in code units. In the opcode
    // list the formats of kind c are exactly the ones whose rows have a reference kind other than
    // None, and a new row should keep the two in step.
    char kind;          // extra operand: x n s i h l b c t
};

// Constexpr, because the table constructor calls it while the compiler evaluates kOpcodeTable. The
// numbers must agree with what DecodeInstruction reads: the size decides which units it fetches,
// so a size too small here would make an operand decode as 0.
constexpr FormatInfo formatInfo(Format f)
{
    // Without a default case, a compiler that warns about unhandled enumerators can point out a
    // format that was added to the enum but not here.
    switch (f) {
    case Format::k10x: return {1, 0, false, 'x'};
    // Both registers are nibbles of the first unit, so they reach v0 to v15 only. The /2addr
    // operations use this format: vA is the first source and also receives the result.
    case Format::k12x: return {1, 2, false, 'x'};
    // The literal is the signed high nibble of the first unit, so it runs from -8 to 7.
    case Format::k11n: return {1, 1, false, 'n'};
    case Format::k11x: return {1, 1, false, 'x'};
    // The offset is the signed high byte of the first unit, -128 to 127 code units from the
    // instruction's own address. The 16-bit and 32-bit forms, k20t and k30t, count from the same
    // place.
    case Format::k10t: return {1, 0, false, 't'};
    case Format::k20t: return {2, 0, false, 't'};
    // The two registers differ in width: vAA is a byte, up to v255, and vBBBB is a whole unit, up
    // to v65535.
    case Format::k22x: return {2, 2, false, 'x'};
    // One register and a 16-bit offset: the if-eqz family, which compares the register with zero
    // and so needs no second one.
    case Format::k21t: return {2, 1, false, 't'};
    // Used by const/16 and by const-wide/16. The literal is sign-extended into 64 bits either way,
    // so the unit 0xFFFF decodes as -1 for both.
    case Format::k21s: return {2, 1, false, 's'};
    // The kind h does not tell how far the unit is shifted. That depends on the opcode: 16 bits
    // for const/high16 and 48 bits for const-wide/high16.
    case Format::k21h: return {2, 1, false, 'h'};
    // The index is one unit and ends at 65535; strings with a higher index need k31c, which
    // const-string/jumbo uses.
    case Format::k21c: return {2, 1, false, 'c'};
    // The second unit holds two byte registers, vBB low and vCC high: 0x0201 gives vB = 1 and vC =
    // 2.
    case Format::k23x: return {2, 3, false, 'x'};
    // The second unit is split between a register in its low byte and a signed literal in its high
    // byte: 0xFF02 gives vB = 2 and the literal -1.
    case Format::k22b: return {2, 2, false, 'b'};
    case Format::k22t: return {2, 2, false, 't'};
    case Format::k22s: return {2, 2, false, 's'};
    // The index fills the second unit, which leaves both registers as nibbles of the first, v0 to
    // v15.
    case Format::k22c: return {2, 2, false, 'c'};
    case Format::k30t: return {3, 0, false, 't'};
    // Both registers take a whole unit of their own, the second and the third, and the decoder
    // ignores the high byte of the first unit.
    case Format::k32x: return {3, 2, false, 'x'};
    // Serves const and const-wide/32. The 32 bits are sign-extended into the 64-bit literal, so
    // 0xFFFFFFFF decodes as -1 rather than 4294967295.
    case Format::k31i: return {3, 1, false, 'i'};
    // Here t is not a jump: fill-array-data, packed-switch and sparse-switch use the offset to
    // find their data payload, and the register holds the array or the value switched on. Code
    // that follows Instruction::branch as a successor has to tell these three opcodes from the
    // gotos and ifs.
    case Format::k31t: return {3, 1, false, 't'};
    case Format::k31c: return {3, 1, false, 'c'};
    // Five registers is the most the format can hold: four nibbles in the third unit and a fifth
    // in the first. Each is a nibble, so calls with higher registers or more arguments need the
    // range form below.
    case Format::k35c: return {3, 5, false, 'c'};
    // The register count is 0 because the operands are not listed one by one. Code that loops over
    // registerCount finds nothing here and has to test range first.
    case Format::k3rc: return {3, 0, true, 'c'};
    // Like k35c with a fourth unit, which holds the index of the call's proto. The method index
    // stays in the second unit, so one instruction carries two indices.
    case Format::k45cc: return {4, 5, false, 'c'};
    case Format::k4rcc: return {4, 0, true, 'c'};
    // The one format of five units: a first unit with vAA, then 64 literal bits with the lowest
    // unit first. Only const-wide uses it.
    case Format::k51l: return {5, 1, false, 'l'};
    }
    // Reached only for a value that matches no case above. It ends the function with a defined
    // result, and its size of 1 rather than 0 keeps a walk that steps by size moving forward.
    return {1, 0, false, 'x'};
}

// What the index operand of an instruction names.
enum class ReferenceKind : uint8_t {
    // The decoder leaves Instruction::index at 0 for these rows, and 0 is also a valid index, so
    // this kind has to be checked before the index is used.
    None,
    // Named by const-string with a 16-bit index and by const-string/jumbo with a 32-bit one; both
    // end up in the same Instruction::index.
    String,
    // Wider than classes alone: for new-array and the filled-new-array pair the type named is that
    // of the array, not of its elements.
    Type,
    // Instance and static accesses share this kind. What differs is the format: iget and iput are
    // k22c, with a register for the object, while sget and sput are k21c without one.
    Field,
    // The ten plain invokes, five kinds of call in a listed and a range form. The kind of call is
    // known from the opcode, not from this value.
    Method,
    MethodAndProto,  // a method and, in the last code unit, the proto of the call
    // An index into the call sites, not the methods. invoke-custom shares k35c and k3rc with the
    // plain invokes, so the format cannot tell the two apart and this value must.
    CallSite,
    MethodHandle,
    // The proto of const-method-type, held in Instruction::index. The proto of a polymorphic call
    // is a second index and stands in Instruction::protoIndex instead.
    Proto,
};

// Instructions that read alike: each group has one renderer in the translator.
enum class OpGroup : uint8_t {
    // The only group with k10x rows that are real instructions: nop and return-void, which have no
    // operands at all.
    Move,        // nop, moves, move-result, move-exception, returns
    // Mixes rows with a literal and rows with an index. A reference kind of None means the value
    // is in Instruction::literal; otherwise Instruction::index names it.
    Const,       // literals, strings, classes, method handles and types
    // Also holds array-length and fill-array-data, which work on an array as a whole; the Array
    // group is for access to single elements.
    Object,      // monitors, type tests, new objects and arrays, throw
    // The five cmp rows belong here although they do not branch: they write -1, 0 or 1 to a
    // register, usually for an if that follows. Their branch field stays 0, which is not a target.
    Branch,      // goto, switches, comparisons, if
    // All fourteen rows are k23x, in the order value, array, element index. For aput the first
    // register is therefore read, not written.
    Array,       // aget, aput
    // In the iget and iput rows vA is the value and vB the object; in the sget and sput rows vA is
    // the value and vB stays 0, which does not mean v0.
    Field,       // iget, iput, sget, sput
    // Registers come in two shapes, the arguments array for k35c and k45cc and a first register
    // with a count for k3rc and k4rcc, so code for this group has to look at range before it reads
    // them.
    Invoke,      // calls of every kind
    // Four shapes of operands: k12x for unary, conversion and /2addr rows, k23x for three
    // registers, and k22s and k22b for a literal. The rsub rows subtract the register from the
    // literal, the reverse of the written order.
    Arithmetic,  // unary, conversions, binary operations with registers or literals
    // The 32 bytes without an instruction: 0x3E to 0x43, 0x73, 0x79, 0x7A and 0xE3 to 0xF9. They
    // have rows of one unit like any other, so looking up an arbitrary byte yields a filled row,
    // and it is this group that marks it as no instruction.
    Unused,
};

// V(value, identifier, mnemonic, format, reference kind, group)
// 0xDA keeps the historical mnemonic "mult-int/lit8" that listings have always shown.
#define CORVANE_OPCODE_LIST(V) \
    V(0x00, NOP,                      "nop",                       k10x,  None,           Move) \
    V(0x01, MOVE,                     "move",                      k12x,  None,           Move) \
    V(0x02, MOVE_FROM16,              "move/from16",               k22x,  None,           Move) \
    V(0x03, MOVE_16,                  "move/16",                   k32x,  None,           Move) \
    V(0x04, MOVE_WIDE,                "move-wide",                 k12x,  None,           Move) \
    V(0x05, MOVE_WIDE_FROM16,         "move-wide/from16",          k22x,  None,           Move) \
    V(0x06, MOVE_WIDE_16,             "move-wide/16",              k32x,  None,           Move) \
    V(0x07, MOVE_OBJECT,              "move-object",               k12x,  None,           Move) \
    V(0x08, MOVE_OBJECT_FROM16,       "move-object/from16",        k22x,  None,           Move) \
    V(0x09, MOVE_OBJECT_16,           "move-object/16",            k32x,  None,           Move) \
    V(0x0A, MOVE_RESULT,              "move-result",               k11x,  None,           Move) \
    V(0x0B, MOVE_RESULT_WIDE,         "move-result-wide",          k11x,  None,           Move) \
    V(0x0C, MOVE_RESULT_OBJECT,       "move-result-object",        k11x,  None,           Move) \
    V(0x0D, MOVE_EXCEPTION,           "move-exception",            k11x,  None,           Move) \
    V(0x0E, RETURN_VOID,              "return-void",               k10x,  None,           Move) \
    V(0x0F, RETURN,                   "return",                    k11x,  None,           Move) \
    V(0x10, RETURN_WIDE,              "return-wide",               k11x,  None,           Move) \
    V(0x11, RETURN_OBJECT,            "return-object",             k11x,  None,           Move) \
    V(0x12, CONST_4,                  "const/4",                   k11n,  None,           Const) \
    V(0x13, CONST_16,                 "const/16",                  k21s,  None,           Const) \
    V(0x14, CONST,                    "const",                     k31i,  None,           Const) \
    V(0x15, CONST_HIGH16,             "const/high16",              k21h,  None,           Const) \
    V(0x16, CONST_WIDE_16,            "const-wide/16",             k21s,  None,           Const) \
    V(0x17, CONST_WIDE_32,            "const-wide/32",             k31i,  None,           Const) \
    V(0x18, CONST_WIDE,               "const-wide",                k51l,  None,           Const) \
    V(0x19, CONST_WIDE_HIGH16,        "const-wide/high16",         k21h,  None,           Const) \
    V(0x1A, CONST_STRING,             "const-string",              k21c,  String,         Const) \
    V(0x1B, CONST_STRING_JUMBO,       "const-string/jumbo",        k31c,  String,         Const) \
    V(0x1C, CONST_CLASS,              "const-class",               k21c,  Type,           Const) \
    V(0x1D, MONITOR_ENTER,            "monitor-enter",             k11x,  None,           Object) \
    V(0x1E, MONITOR_EXIT,             "monitor-exit",              k11x,  None,           Object) \
    V(0x1F, CHECK_CAST,               "check-cast",                k21c,  Type,           Object) \
    V(0x20, INSTANCE_OF,              "instance-of",               k22c,  Type,           Object) \
    V(0x21, ARRAY_LENGTH,             "array-length",              k12x,  None,           Object) \
    V(0x22, NEW_INSTANCE,             "new-instance",              k21c,  Type,           Object) \
    V(0x23, NEW_ARRAY,                "new-array",                 k22c,  Type,           Object) \
    V(0x24, FILLED_NEW_ARRAY,         "filled-new-array",          k35c,  Type,           Object) \
    V(0x25, FILLED_NEW_ARRAY_RANGE,   "filled-new-array/range",    k3rc,  Type,           Object) \
    V(0x26, FILL_ARRAY_DATA,          "fill-array-data",           k31t,  None,           Object) \
    V(0x27, THROW,                    "throw",                     k11x,  None,           Object) \
    V(0x28, GOTO,                     "goto",                      k10t,  None,           Branch) \
    V(0x29, GOTO_16,                  "goto/16",                   k20t,  None,           Branch) \
    V(0x2A, GOTO_32,                  "goto/32",                   k30t,  None,           Branch) \
    V(0x2B, PACKED_SWITCH,            "packed-switch",             k31t,  None,           Branch) \
    V(0x2C, SPARSE_SWITCH,            "sparse-switch",             k31t,  None,           Branch) \
    V(0x2D, CMPL_FLOAT,               "cmpl-float",                k23x,  None,           Branch) \
    V(0x2E, CMPG_FLOAT,               "cmpg-float",                k23x,  None,           Branch) \
    V(0x2F, CMPL_DOUBLE,              "cmpl-double",               k23x,  None,           Branch) \
    V(0x30, CMPG_DOUBLE,              "cmpg-double",               k23x,  None,           Branch) \
    V(0x31, CMP_LONG,                 "cmp-long",                  k23x,  None,           Branch) \
    V(0x32, IF_EQ,                    "if-eq",                     k22t,  None,           Branch) \
    V(0x33, IF_NE,                    "if-ne",                     k22t,  None,           Branch) \
    V(0x34, IF_LT,                    "if-lt",                     k22t,  None,           Branch) \
    V(0x35, IF_GE,                    "if-ge",                     k22t,  None,           Branch) \
    V(0x36, IF_GT,                    "if-gt",                     k22t,  None,           Branch) \
    V(0x37, IF_LE,                    "if-le",                     k22t,  None,           Branch) \
    V(0x38, IF_EQZ,                   "if-eqz",                    k21t,  None,           Branch) \
    V(0x39, IF_NEZ,                   "if-nez",                    k21t,  None,           Branch) \
    V(0x3A, IF_LTZ,                   "if-ltz",                    k21t,  None,           Branch) \
    V(0x3B, IF_GEZ,                   "if-gez",                    k21t,  None,           Branch) \
    V(0x3C, IF_GTZ,                   "if-gtz",                    k21t,  None,           Branch) \
    V(0x3D, IF_LEZ,                   "if-lez",                    k21t,  None,           Branch) \
    V(0x3E, UNUSED_3E,                "unused",                    k10x,  None,           Unused) \
    V(0x3F, UNUSED_3F,                "unused",                    k10x,  None,           Unused) \
    V(0x40, UNUSED_40,                "unused",                    k10x,  None,           Unused) \
    V(0x41, UNUSED_41,                "unused",                    k10x,  None,           Unused) \
    V(0x42, UNUSED_42,                "unused",                    k10x,  None,           Unused) \
    V(0x43, UNUSED_43,                "unused",                    k10x,  None,           Unused) \
    V(0x44, AGET,                     "aget",                      k23x,  None,           Array) \
    V(0x45, AGET_WIDE,                "aget-wide",                 k23x,  None,           Array) \
    V(0x46, AGET_OBJECT,              "aget-object",               k23x,  None,           Array) \
    V(0x47, AGET_BOOLEAN,             "aget-boolean",              k23x,  None,           Array) \
    V(0x48, AGET_BYTE,                "aget-byte",                 k23x,  None,           Array) \
    V(0x49, AGET_CHAR,                "aget-char",                 k23x,  None,           Array) \
    V(0x4A, AGET_SHORT,               "aget-short",                k23x,  None,           Array) \
    V(0x4B, APUT,                     "aput",                      k23x,  None,           Array) \
    V(0x4C, APUT_WIDE,                "aput-wide",                 k23x,  None,           Array) \
    V(0x4D, APUT_OBJECT,              "aput-object",               k23x,  None,           Array) \
    V(0x4E, APUT_BOOLEAN,             "aput-boolean",              k23x,  None,           Array) \
    V(0x4F, APUT_BYTE,                "aput-byte",                 k23x,  None,           Array) \
    V(0x50, APUT_CHAR,                "aput-char",                 k23x,  None,           Array) \
    V(0x51, APUT_SHORT,               "aput-short",                k23x,  None,           Array) \
    V(0x52, IGET,                     "iget",                      k22c,  Field,          Field) \
    V(0x53, IGET_WIDE,                "iget-wide",                 k22c,  Field,          Field) \
    V(0x54, IGET_OBJECT,              "iget-object",               k22c,  Field,          Field) \
    V(0x55, IGET_BOOLEAN,             "iget-boolean",              k22c,  Field,          Field) \
    V(0x56, IGET_BYTE,                "iget-byte",                 k22c,  Field,          Field) \
    V(0x57, IGET_CHAR,                "iget-char",                 k22c,  Field,          Field) \
    V(0x58, IGET_SHORT,               "iget-short",                k22c,  Field,          Field) \
    V(0x59, IPUT,                     "iput",                      k22c,  Field,          Field) \
    V(0x5A, IPUT_WIDE,                "iput-wide",                 k22c,  Field,          Field) \
    V(0x5B, IPUT_OBJECT,              "iput-object",               k22c,  Field,          Field) \
    V(0x5C, IPUT_BOOLEAN,             "iput-boolean",              k22c,  Field,          Field) \
    V(0x5D, IPUT_BYTE,                "iput-byte",                 k22c,  Field,          Field) \
    V(0x5E, IPUT_CHAR,                "iput-char",                 k22c,  Field,          Field) \
    V(0x5F, IPUT_SHORT,               "iput-short",                k22c,  Field,          Field) \
    V(0x60, SGET,                     "sget",                      k21c,  Field,          Field) \
    V(0x61, SGET_WIDE,                "sget-wide",                 k21c,  Field,          Field) \
    V(0x62, SGET_OBJECT,              "sget-object",               k21c,  Field,          Field) \
    V(0x63, SGET_BOOLEAN,             "sget-boolean",              k21c,  Field,          Field) \
    V(0x64, SGET_BYTE,                "sget-byte",                 k21c,  Field,          Field) \
    V(0x65, SGET_CHAR,                "sget-char",                 k21c,  Field,          Field) \
    V(0x66, SGET_SHORT,               "sget-short",                k21c,  Field,          Field) \
    V(0x67, SPUT,                     "sput",                      k21c,  Field,          Field) \
    V(0x68, SPUT_WIDE,                "sput-wide",                 k21c,  Field,          Field) \
    V(0x69, SPUT_OBJECT,              "sput-object",               k21c,  Field,          Field) \
    V(0x6A, SPUT_BOOLEAN,             "sput-boolean",              k21c,  Field,          Field) \
    V(0x6B, SPUT_BYTE,                "sput-byte",                 k21c,  Field,          Field) \
    V(0x6C, SPUT_CHAR,                "sput-char",                 k21c,  Field,          Field) \
    V(0x6D, SPUT_SHORT,               "sput-short",                k21c,  Field,          Field) \
    V(0x6E, INVOKE_VIRTUAL,           "invoke-virtual",            k35c,  Method,         Invoke) \
    V(0x6F, INVOKE_SUPER,             "invoke-super",              k35c,  Method,         Invoke) \
    V(0x70, INVOKE_DIRECT,            "invoke-direct",             k35c,  Method,         Invoke) \
    V(0x71, INVOKE_STATIC,            "invoke-static",             k35c,  Method,         Invoke) \
    V(0x72, INVOKE_INTERFACE,         "invoke-interface",          k35c,  Method,         Invoke) \
    V(0x73, UNUSED_73,                "unused",                    k10x,  None,           Unused) \
    V(0x74, INVOKE_VIRTUAL_RANGE,     "invoke-virtual/range",      k3rc,  Method,         Invoke) \
    V(0x75, INVOKE_SUPER_RANGE,       "invoke-super/range",        k3rc,  Method,         Invoke) \
    V(0x76, INVOKE_DIRECT_RANGE,      "invoke-direct/range",       k3rc,  Method,         Invoke) \
    V(0x77, INVOKE_STATIC_RANGE,      "invoke-static/range",       k3rc,  Method,         Invoke) \
    V(0x78, INVOKE_INTERFACE_RANGE,   "invoke-interface/range",    k3rc,  Method,         Invoke) \
    V(0x79, UNUSED_79,                "unused",                    k10x,  None,           Unused) \
    V(0x7A, UNUSED_7A,                "unused",                    k10x,  None,           Unused) \
    V(0x7B, NEG_INT,                  "neg-int",                   k12x,  None,           Arithmetic) \
    V(0x7C, NOT_INT,                  "not-int",                   k12x,  None,           Arithmetic) \
    V(0x7D, NEG_LONG,                 "neg-long",                  k12x,  None,           Arithmetic) \
    V(0x7E, NOT_LONG,                 "not-long",                  k12x,  None,           Arithmetic) \
    V(0x7F, NEG_FLOAT,                "neg-float",                 k12x,  None,           Arithmetic) \
    V(0x80, NEG_DOUBLE,               "neg-double",                k12x,  None,           Arithmetic) \
    V(0x81, INT_TO_LONG,              "int-to-long",               k12x,  None,           Arithmetic) \
    V(0x82, INT_TO_FLOAT,             "int-to-float",              k12x,  None,           Arithmetic) \
    V(0x83, INT_TO_DOUBLE,            "int-to-double",             k12x,  None,           Arithmetic) \
    V(0x84, LONG_TO_INT,              "long-to-int",               k12x,  None,           Arithmetic) \
    V(0x85, LONG_TO_FLOAT,            "long-to-float",             k12x,  None,           Arithmetic) \
    V(0x86, LONG_TO_DOUBLE,           "long-to-double",            k12x,  None,           Arithmetic) \
    V(0x87, FLOAT_TO_INT,             "float-to-int",              k12x,  None,           Arithmetic) \
    V(0x88, FLOAT_TO_LONG,            "float-to-long",             k12x,  None,           Arithmetic) \
    V(0x89, FLOAT_TO_DOUBLE,          "float-to-double",           k12x,  None,           Arithmetic) \
    V(0x8A, DOUBLE_TO_INT,            "double-to-int",             k12x,  None,           Arithmetic) \
    V(0x8B, DOUBLE_TO_LONG,           "double-to-long",            k12x,  None,           Arithmetic) \
    V(0x8C, DOUBLE_TO_FLOAT,          "double-to-float",           k12x,  None,           Arithmetic) \
    V(0x8D, INT_TO_BYTE,              "int-to-byte",               k12x,  None,           Arithmetic) \
    V(0x8E, INT_TO_CHAR,              "int-to-char",               k12x,  None,           Arithmetic) \
    V(0x8F, INT_TO_SHORT,             "int-to-short",              k12x,  None,           Arithmetic) \
    V(0x90, ADD_INT,                  "add-int",                   k23x,  None,           Arithmetic) \
    V(0x91, SUB_INT,                  "sub-int",                   k23x,  None,           Arithmetic) \
    V(0x92, MUL_INT,                  "mul-int",                   k23x,  None,           Arithmetic) \
    V(0x93, DIV_INT,                  "div-int",                   k23x,  None,           Arithmetic) \
    V(0x94, REM_INT,                  "rem-int",                   k23x,  None,           Arithmetic) \
    V(0x95, AND_INT,                  "and-int",                   k23x,  None,           Arithmetic) \
    V(0x96, OR_INT,                   "or-int",                    k23x,  None,           Arithmetic) \
    V(0x97, XOR_INT,                  "xor-int",                   k23x,  None,           Arithmetic) \
    V(0x98, SHL_INT,                  "shl-int",                   k23x,  None,           Arithmetic) \
    V(0x99, SHR_INT,                  "shr-int",                   k23x,  None,           Arithmetic) \
    V(0x9A, USHR_INT,                 "ushr-int",                  k23x,  None,           Arithmetic) \
    V(0x9B, ADD_LONG,                 "add-long",                  k23x,  None,           Arithmetic) \
    V(0x9C, SUB_LONG,                 "sub-long",                  k23x,  None,           Arithmetic) \
    V(0x9D, MUL_LONG,                 "mul-long",                  k23x,  None,           Arithmetic) \
    V(0x9E, DIV_LONG,                 "div-long",                  k23x,  None,           Arithmetic) \
    V(0x9F, REM_LONG,                 "rem-long",                  k23x,  None,           Arithmetic) \
    V(0xA0, AND_LONG,                 "and-long",                  k23x,  None,           Arithmetic) \
    V(0xA1, OR_LONG,                  "or-long",                   k23x,  None,           Arithmetic) \
    V(0xA2, XOR_LONG,                 "xor-long",                  k23x,  None,           Arithmetic) \
    V(0xA3, SHL_LONG,                 "shl-long",                  k23x,  None,           Arithmetic) \
    V(0xA4, SHR_LONG,                 "shr-long",                  k23x,  None,           Arithmetic) \
    V(0xA5, USHR_LONG,                "ushr-long",                 k23x,  None,           Arithmetic) \
    V(0xA6, ADD_FLOAT,                "add-float",                 k23x,  None,           Arithmetic) \
    V(0xA7, SUB_FLOAT,                "sub-float",                 k23x,  None,           Arithmetic) \
    V(0xA8, MUL_FLOAT,                "mul-float",                 k23x,  None,           Arithmetic) \
    V(0xA9, DIV_FLOAT,                "div-float",                 k23x,  None,           Arithmetic) \
    V(0xAA, REM_FLOAT,                "rem-float",                 k23x,  None,           Arithmetic) \
    V(0xAB, ADD_DOUBLE,               "add-double",                k23x,  None,           Arithmetic) \
    V(0xAC, SUB_DOUBLE,               "sub-double",                k23x,  None,           Arithmetic) \
    V(0xAD, MUL_DOUBLE,               "mul-double",                k23x,  None,           Arithmetic) \
    V(0xAE, DIV_DOUBLE,               "div-double",                k23x,  None,           Arithmetic) \
    V(0xAF, REM_DOUBLE,               "rem-double",                k23x,  None,           Arithmetic) \
    V(0xB0, ADD_INT_2ADDR,            "add-int/2addr",             k12x,  None,           Arithmetic) \
    V(0xB1, SUB_INT_2ADDR,            "sub-int/2addr",             k12x,  None,           Arithmetic) \
    V(0xB2, MUL_INT_2ADDR,            "mul-int/2addr",             k12x,  None,           Arithmetic) \
    V(0xB3, DIV_INT_2ADDR,            "div-int/2addr",             k12x,  None,           Arithmetic) \
    V(0xB4, REM_INT_2ADDR,            "rem-int/2addr",             k12x,  None,           Arithmetic) \
    V(0xB5, AND_INT_2ADDR,            "and-int/2addr",             k12x,  None,           Arithmetic) \
    V(0xB6, OR_INT_2ADDR,             "or-int/2addr",              k12x,  None,           Arithmetic) \
    V(0xB7, XOR_INT_2ADDR,            "xor-int/2addr",             k12x,  None,           Arithmetic) \
    V(0xB8, SHL_INT_2ADDR,            "shl-int/2addr",             k12x,  None,           Arithmetic) \
    V(0xB9, SHR_INT_2ADDR,            "shr-int/2addr",             k12x,  None,           Arithmetic) \
    V(0xBA, USHR_INT_2ADDR,           "ushr-int/2addr",            k12x,  None,           Arithmetic) \
    V(0xBB, ADD_LONG_2ADDR,           "add-long/2addr",            k12x,  None,           Arithmetic) \
    V(0xBC, SUB_LONG_2ADDR,           "sub-long/2addr",            k12x,  None,           Arithmetic) \
    V(0xBD, MUL_LONG_2ADDR,           "mul-long/2addr",            k12x,  None,           Arithmetic) \
    V(0xBE, DIV_LONG_2ADDR,           "div-long/2addr",            k12x,  None,           Arithmetic) \
    V(0xBF, REM_LONG_2ADDR,           "rem-long/2addr",            k12x,  None,           Arithmetic) \
    V(0xC0, AND_LONG_2ADDR,           "and-long/2addr",            k12x,  None,           Arithmetic) \
    V(0xC1, OR_LONG_2ADDR,            "or-long/2addr",             k12x,  None,           Arithmetic) \
    V(0xC2, XOR_LONG_2ADDR,           "xor-long/2addr",            k12x,  None,           Arithmetic) \
    V(0xC3, SHL_LONG_2ADDR,           "shl-long/2addr",            k12x,  None,           Arithmetic) \
    V(0xC4, SHR_LONG_2ADDR,           "shr-long/2addr",            k12x,  None,           Arithmetic) \
    V(0xC5, USHR_LONG_2ADDR,          "ushr-long/2addr",           k12x,  None,           Arithmetic) \
    V(0xC6, ADD_FLOAT_2ADDR,          "add-float/2addr",           k12x,  None,           Arithmetic) \
    V(0xC7, SUB_FLOAT_2ADDR,          "sub-float/2addr",           k12x,  None,           Arithmetic) \
    V(0xC8, MUL_FLOAT_2ADDR,          "mul-float/2addr",           k12x,  None,           Arithmetic) \
    V(0xC9, DIV_FLOAT_2ADDR,          "div-float/2addr",           k12x,  None,           Arithmetic) \
    V(0xCA, REM_FLOAT_2ADDR,          "rem-float/2addr",           k12x,  None,           Arithmetic) \
    V(0xCB, ADD_DOUBLE_2ADDR,         "add-double/2addr",          k12x,  None,           Arithmetic) \
    V(0xCC, SUB_DOUBLE_2ADDR,         "sub-double/2addr",          k12x,  None,           Arithmetic) \
    V(0xCD, MUL_DOUBLE_2ADDR,         "mul-double/2addr",          k12x,  None,           Arithmetic) \
    V(0xCE, DIV_DOUBLE_2ADDR,         "div-double/2addr",          k12x,  None,           Arithmetic) \
    V(0xCF, REM_DOUBLE_2ADDR,         "rem-double/2addr",          k12x,  None,           Arithmetic) \
    V(0xD0, ADD_INT_LIT16,            "add-int/lit16",             k22s,  None,           Arithmetic) \
    V(0xD1, RSUB_INT_LIT16,           "rsub-int/lit16",            k22s,  None,           Arithmetic) \
    V(0xD2, MUL_INT_LIT16,            "mul-int/lit16",             k22s,  None,           Arithmetic) \
    V(0xD3, DIV_INT_LIT16,            "div-int/lit16",             k22s,  None,           Arithmetic) \
    V(0xD4, REM_INT_LIT16,            "rem-int/lit16",             k22s,  None,           Arithmetic) \
    V(0xD5, AND_INT_LIT16,            "and-int/lit16",             k22s,  None,           Arithmetic) \
    V(0xD6, OR_INT_LIT16,             "or-int/lit16",              k22s,  None,           Arithmetic) \
    V(0xD7, XOR_INT_LIT16,            "xor-int/lit16",             k22s,  None,           Arithmetic) \
    V(0xD8, ADD_INT_LIT8,             "add-int/lit8",              k22b,  None,           Arithmetic) \
    V(0xD9, RSUB_INT_LIT8,            "rsub-int/lit8",             k22b,  None,           Arithmetic) \
    V(0xDA, MUL_INT_LIT8,             "mult-int/lit8",             k22b,  None,           Arithmetic) \
    V(0xDB, DIV_INT_LIT8,             "div-int/lit8",              k22b,  None,           Arithmetic) \
    V(0xDC, REM_INT_LIT8,             "rem-int/lit8",              k22b,  None,           Arithmetic) \
    V(0xDD, AND_INT_LIT8,             "and-int/lit8",              k22b,  None,           Arithmetic) \
    V(0xDE, OR_INT_LIT8,              "or-int/lit8",               k22b,  None,           Arithmetic) \
    V(0xDF, XOR_INT_LIT8,             "xor-int/lit8",              k22b,  None,           Arithmetic) \
    V(0xE0, SHL_INT_LIT8,             "shl-int/lit8",              k22b,  None,           Arithmetic) \
    V(0xE1, SHR_INT_LIT8,             "shr-int/lit8",              k22b,  None,           Arithmetic) \
    V(0xE2, USHR_INT_LIT8,            "ushr-int/lit8",             k22b,  None,           Arithmetic) \
    V(0xE3, UNUSED_E3,                "unused",                    k10x,  None,           Unused) \
    V(0xE4, UNUSED_E4,                "unused",                    k10x,  None,           Unused) \
    V(0xE5, UNUSED_E5,                "unused",                    k10x,  None,           Unused) \
    V(0xE6, UNUSED_E6,                "unused",                    k10x,  None,           Unused) \
    V(0xE7, UNUSED_E7,                "unused",                    k10x,  None,           Unused) \
    V(0xE8, UNUSED_E8,                "unused",                    k10x,  None,           Unused) \
    V(0xE9, UNUSED_E9,                "unused",                    k10x,  None,           Unused) \
    V(0xEA, UNUSED_EA,                "unused",                    k10x,  None,           Unused) \
    V(0xEB, UNUSED_EB,                "unused",                    k10x,  None,           Unused) \
    V(0xEC, UNUSED_EC,                "unused",                    k10x,  None,           Unused) \
    V(0xED, UNUSED_ED,                "unused",                    k10x,  None,           Unused) \
    V(0xEE, UNUSED_EE,                "unused",                    k10x,  None,           Unused) \
    V(0xEF, UNUSED_EF,                "unused",                    k10x,  None,           Unused) \
    V(0xF0, UNUSED_F0,                "unused",                    k10x,  None,           Unused) \
    V(0xF1, UNUSED_F1,                "unused",                    k10x,  None,           Unused) \
    V(0xF2, UNUSED_F2,                "unused",                    k10x,  None,           Unused) \
    V(0xF3, UNUSED_F3,                "unused",                    k10x,  None,           Unused) \
    V(0xF4, UNUSED_F4,                "unused",                    k10x,  None,           Unused) \
    V(0xF5, UNUSED_F5,                "unused",                    k10x,  None,           Unused) \
    V(0xF6, UNUSED_F6,                "unused",                    k10x,  None,           Unused) \
    V(0xF7, UNUSED_F7,                "unused",                    k10x,  None,           Unused) \
    V(0xF8, UNUSED_F8,                "unused",                    k10x,  None,           Unused) \
    V(0xF9, UNUSED_F9,                "unused",                    k10x,  None,           Unused) \
    V(0xFA, INVOKE_POLYMORPHIC,       "invoke-polymorphic",        k45cc, MethodAndProto, Invoke) \
    V(0xFB, INVOKE_POLYMORPHIC_RANGE, "invoke-polymorphic/range",  k4rcc, MethodAndProto, Invoke) \
    V(0xFC, INVOKE_CUSTOM,            "invoke-custom",             k35c,  CallSite,       Invoke) \
    V(0xFD, INVOKE_CUSTOM_RANGE,      "invoke-custom/range",       k3rc,  CallSite,       Invoke) \
    V(0xFE, CONST_METHOD_HANDLE,      "const-method-handle",       k21c,  MethodHandle,   Const) \
    V(0xFF, CONST_METHOD_TYPE,        "const-method-type",         k21c,  Proto,          Const)

// The list names all 256 values of a byte, so the cast from a raw opcode byte to Op in
// DecodeInstruction lands on a named enumerator every time. That also means a valid Op is no proof
// of a valid instruction; the UNUSED_ names are values here too.
enum class Op : uint8_t {
// Takes the first two columns and drops the rest: the row for 0x0E becomes RETURN_VOID = 0x0E. The
// value is written out and not counted, so a row out of place keeps its number here and is caught
// by the table's order check instead.
#define CORVANE_OPCODE_ENUM(value, ident, mnemonic, format, reference, group) ident = value,
    CORVANE_OPCODE_LIST(CORVANE_OPCODE_ENUM)
#undef CORVANE_OPCODE_ENUM
};

// One row of the table: the four values of the format, flattened in, followed by what the opcode
// list adds. For 0x6E it reads 3, 5, false, 'c', "invoke-virtual", k35c, Method, Invoke. The table
// constructor fills it by position, so the order of these members must match the order in
// CORVANE_OPCODE_ROW.
struct OpcodeInfo {
    int32_t size;           // code units, 1 to 5
    int32_t registerCount;  // 0 to 5 register operands; 0 for a range
    // True for k3rc and k4rcc alone, which is what tells their registerCount of 0 from that of an
    // instruction without registers, such as goto.
    bool range;
    // The letter from FormatInfo, repeated here so that a caller with a row in hand need not look
    // up its format again.
    char kind;
    // Points at a string literal, which lives as long as the program and must not be freed. The
    // text is no key to the opcode, since the 32 unused rows all say "unused".
    const char* mnemonic;
    // Selects the case in DecodeInstruction, and with it which operand fields of the Instruction
    // are filled.
    Format format;
    // Tells which table Instruction::index refers to. The index itself is a bare number: 5 is a
    // string for const-string and a field for sget.
    ReferenceKind reference;
    OpGroup group;
};

// A lookup from opcode byte to OpcodeInfo, built from the same list as Op and checked while it is
// built. Instructions point into it through their info member, so its rows have to stay in place
// and unchanged, which the constexpr object below provides.
class OpcodeTable {
public:
    // Entries are zeroed first so that each element has a value before the rows are assigned, as
    // constant evaluation may require. The order flag starts as true through its own initializer.
    constexpr OpcodeTable() : entries{}
    {
        // Counts the rows expanded so far, independently of the values written in them; comparing
        // the two is the whole order check.
        int row = 0;
// For each row, compares its position with its value, then stores it at that value. If the row for
// 0x05 stood before the one for 0x04, row would be 4 while value is 5; the flag turns false and
// the && keeps it false. The parameters format, reference and group are replaced wherever those
// words stand alone, so naming a parameter size, range or kind would also rewrite the member names
// in the body.
#define CORVANE_OPCODE_ROW(value, ident, mnemonic, format, reference, group)                          \
        rowsInOrder = rowsInOrder && (row == (value));                                                 \
        entries[value] = OpcodeInfo{formatInfo(Format::format).size, formatInfo(Format::format).registerCount, \
                                    formatInfo(Format::format).range, formatInfo(Format::format).kind,  \
                                    mnemonic, Format::format, ReferenceKind::reference, OpGroup::group}; \
        ++row;
        // Expands to one group of statements per row. The test after it covers what the comparison
        // inside cannot: if the last row were missing, the 255 others would still be in order, but
        // row would end at 255 instead of 256.
        CORVANE_OPCODE_LIST(CORVANE_OPCODE_ROW)
#undef CORVANE_OPCODE_ROW
        rowsInOrder = rowsInOrder && row == 256;
    }

    // A uint8_t cannot exceed 255 and the array has 256 entries, so no range check is needed. The
    // reference stays valid as long as the table does, and DecodeInstruction keeps its address in
    // Instruction::info.
    constexpr const OpcodeInfo& operator[](uint8_t opcode) const { return entries[opcode]; }
    // A scoped enum does not convert to a number by itself, so this overload lets callers write
    // kOpcodeTable[Op::GOTO] without a cast.
    constexpr const OpcodeInfo& operator[](Op opcode) const { return entries[uint8_t(opcode)]; }
    // Read by the static_assert below; being constexpr is what makes it usable there.
    constexpr bool wellOrdered() const { return rowsInOrder; }

private:
    // The position is the opcode byte itself, so entries[0x0E] is return-void and no search is
    // needed.
    std::array<OpcodeInfo, 256> entries;
    // Must start as true, because the constructor only ever combines it with further tests through
    // &&.
    bool rowsInOrder = true;
};

// Inline gives all translation units that include this header the same object, so info pointers
// taken in different files compare equal. Constexpr has it built by the compiler, so it is ready
// before any dynamic initialization, including that of a global Instruction, whose default info
// points at row 0.
inline constexpr OpcodeTable kOpcodeTable{};
// Stops the build when a row is missing, doubled or out of place. It checks the numbering alone: a
// wrong format, reference kind or group in a row passes here and shows up only as a wrongly
// decoded or rendered instruction.
static_assert(kOpcodeTable.wellOrdered(), "opcode rows must run 0x00..0xFF, one per byte");

} // namespace corvane
