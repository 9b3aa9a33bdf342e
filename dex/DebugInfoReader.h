// Reads a debug_info_item: its head (line_start, then one name per parameter)
// and the opcodes of its state machine. What the opcodes mean for a listing is
// the translator's business; this only knows how they are laid out.
#pragma once

#include "base/ByteReader.h"
#include "dex/DexModel.h"

#include <cstdint>

namespace corvane {

enum class DebugOpcode : uint8_t {
    EndSequence = 0x00,
    AdvancePc = 0x01,
    AdvanceLine = 0x02,
    StartLocal = 0x03,
    StartLocalExtended = 0x04,
    EndLocal = 0x05,
    RestartLocal = 0x06,
    SetPrologueEnd = 0x07,
    SetEpilogueBegin = 0x08,
    SetFile = 0x09,
    FirstSpecial = 0x0A,  // this and every later value advance address and line together
};

struct DebugLocal {
    uint32_t registerNumber = 0;
    uint32_t nameIndex = NO_INDEX;
    uint32_t typeIndex = NO_INDEX;
    uint32_t signatureIndex = NO_INDEX;  // only DBG_START_LOCAL_EXTENDED has one
};

class DebugInfoReader {
public:
    // Reads the head up to the parameter names.
    DebugInfoReader(ByteView file, uint32_t offset) : stream(file, offset)
    {
        stream.uleb128();  // line_start: listings show no line numbers
        parameters = stream.uleb128();
    }

    bool ok() const { return stream.ok(); }
    // parameters_size as stored; 0 when the head could not be read.
    uint32_t parameterCount() const { return stream.ok() ? parameters : 0; }
    // The next parameter's name index, NO_INDEX for a parameter without a name.
    uint32_t NextParameterName() { return stream.uleb128p1(); }

    // Steps over the parameter names left, to the first opcode. False when
    // they run past the end of the file.
    bool SkipParameterNames()
    {
        for (uint32_t i = 0; i < parameters && stream.ok(); ++i)
            stream.uleb128p1();
        return stream.ok();
    }

    // The state machine, read from offset on; the caller keeps where it stands.
    ByteReader& opcodes() { return stream; }

    static DebugLocal ReadLocal(ByteReader& at, bool extended)
    {
        DebugLocal local;
        local.registerNumber = at.uleb128();
        local.nameIndex = at.uleb128p1();
        local.typeIndex = at.uleb128p1();
        if (extended)
            local.signatureIndex = at.uleb128p1();
        return local;
    }

private:
    ByteReader stream;
    uint32_t parameters = 0;
};

} // namespace corvane
