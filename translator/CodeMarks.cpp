#include "translator/CodeMarks.h"

#include "bytecode/Instruction.h"
#include "bytecode/Payloads.h"

namespace corvane {

void CodeMarks::Reset(size_t units)
{
    labelAt.assign(units, -1);
    tryStart.assign(units, -1);
    tryEnd.assign(units, -1);
    handlerType.assign(units, -2);
    payload.assign(units, 0);
}

void CodeMarks::MarkLabel(int64_t address)
{
    if (address >= 0 && address < int64_t(labelAt.size()))
        labelAt[size_t(address)] = int32_t(address);
}

// Targets of gotos, ifs and switch cases get labels.
void CodeMarks::MarkBranchTargets(const CodeUnits& code, uint32_t address)
{
    const Instruction insn = DecodeInstruction(code, address);
    switch (insn.op) {
    case Op::PACKED_SWITCH:
    case Op::SPARSE_SWITCH: {
        const PayloadKind kind = insn.op == Op::PACKED_SWITCH ? PayloadKind::PackedSwitch : PayloadKind::SparseSwitch;
        const int64_t p = FindPayload(code, address, insn.branch, kind);
        if (p < 0)
            return;
        const SwitchPayload cases(code, uint32_t(p), kind);
        for (uint32_t i = 0; i < cases.size(); ++i)
            MarkLabel(int64_t(address) + cases.target(i));
        return;
    }
    case Op::CMPL_FLOAT:
    case Op::CMPG_FLOAT:
    case Op::CMPL_DOUBLE:
    case Op::CMPG_DOUBLE:
    case Op::CMP_LONG:
        return;
    default:  // the gotos and the ifs
        MarkLabel(int64_t(address) + insn.branch);
        return;
    }
}

// The handlers of the try item that ends here: their addresses get labels and
// what they catch. Handler lists are short next to their code; past a bound
// that a real method never reaches, the rest is not followed.
void CodeMarks::MarkHandlers(ByteView file, const TryItems& tries, int32_t tryIndex, uint32_t units,
                             uint64_t& handlerPairs)
{
    const uint64_t maxHandlerPairs = 65536 + 64 * uint64_t(units);
    CatchHandlerReader handlers(file, tries.handlersOffset + tries.items[size_t(tryIndex)].handler_off);
    for (uint32_t i = 0; i < handlers.typedCount() && handlers.ok() && handlerPairs < maxHandlerPairs;
         ++i, ++handlerPairs) {
        const auto handler = handlers.NextTyped();
        if (handler && handler->address < units) {
            MarkLabel(handler->address);
            handlerType[handler->address] = handler->typeIndex;
        }
    }
    if (handlers.hasCatchAll()) {
        const auto address = handlers.CatchAllAddress();
        if (address && *address < units) {
            MarkLabel(*address);
            handlerType[*address] = -1;
        }
    }
}

void CodeMarks::Scan(ByteView file, const CodeUnits& code, const TryItems& tries)
{
    const uint32_t units = code.size();
    Reset(units);
    // The instruction that ends a try_item is the one whose next address is
    // start_addr + insn_count; index by that next address.
    std::vector<int32_t> endsBefore(size_t(units) + 1, -1);
    for (size_t i = 0; i < tries.items.size(); ++i) {
        const TryItem& t = tries.items[i];
        if (t.start_addr < units)
            tryStart[t.start_addr] = int32_t(i);
        const uint64_t end = uint64_t(t.start_addr) + t.insn_count;
        if (end >= 1 && end <= units)
            endsBefore[end] = int32_t(i);
    }
    uint64_t handlerPairs = 0;
    for (uint32_t a = 0; a < units;) {
        const uint16_t u = code.unit(a);
        if (IsPayloadHead(u)) {
            const uint32_t length = PayloadLength(code, a);
            if (length == 0)
                break;
            payload[a] = 1;
            a += length;
            continue;
        }
        const OpcodeInfo& info = kOpcodeTable[uint8_t(u)];
        const uint32_t size = uint32_t(info.size);
        if (uint64_t(a) + size > units)
            break;
        if (info.group == OpGroup::Branch)
            MarkBranchTargets(code, a);
        const uint32_t next = a + size;
        if (endsBefore[next] >= 0) {
            tryEnd[a] = endsBefore[next];
            MarkHandlers(file, tries, endsBefore[next], units, handlerPairs);
        }
        a = next;
    }
}

} // namespace corvane
