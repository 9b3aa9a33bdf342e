// Calls: invoke-virtual, -super, -direct, -static and -interface with their
// range forms, invoke-polymorphic (read like invoke-virtual) and invoke-custom
// (read like invoke-static, with the call site as its target).
#include "dex/References.h"
#include "translator/StatementWriter.h"

#include <algorithm>

namespace corvane {

namespace {

// Whether a call's extra comment starts with its mnemonic.
enum class Mnemonic { Shown, LeftOut };
// Whether argument registers without a name show.
enum class Unnamed { Shown, LeftOut };

// The method and proto a call names, looked up once; a bad method index shows
// where the class would stand and counts as damage once.
class CallTarget {
public:
    explicit CallTarget(StatementWriter& w) : w(w)
    {
        const DexModel& model = w.model;
        method = w.insn.index < model.methods.size() ? &model.methods[w.insn.index] : nullptr;
        proto = method && method->proto_idx < model.protos.size() ? &model.protos[method->proto_idx] : nullptr;
        if (!method)
            ++w.m.result.damaged;
    }

    void Class()
    {
        if (method)
            w.TypeName(method->class_idx);
        else
            w.BadValue("method index", w.insn.index);
    }
    void Name()
    {
        if (method)
            w.MethodName(w.insn.index);
    }
    // The proto whose parameters the argument registers hold: the call's own
    // for invoke-polymorphic, else the method's.
    const ProtoEntry* ArgumentProto() const
    {
        if (w.insn.info->reference != ReferenceKind::MethodAndProto)
            return proto;
        const uint32_t index = w.insn.protoIndex;
        return index < w.model.protos.size() ? &w.model.protos[index] : nullptr;
    }
    // Known by the return type's descriptor: every descriptor that starts
    // with V reads as void, and a class named "void" does not.
    bool ReturnsVoid() const
    {
        const std::string* returned = proto ? TypeDescriptor(w.model, proto->return_type_idx) : nullptr;
        return returned && !returned->empty() && returned->front() == 'V';
    }

    // "<return type> <class>-><name>(<parameter types>)", and for
    // invoke-polymorphic "; proto: " and the proto of the call itself.
    void Comment(Mnemonic mnemonic)
    {
        std::string& out = w.out;
        out += kExtraCommentOpen;
        const size_t commentStart = out.size();
        if (mnemonic == Mnemonic::Shown) {
            out += w.insn.info->mnemonic;
            out += ": ";
        }
        ReturnType(proto);
        out += ' ';
        Class();
        out += "->";
        Name();
        Signature(proto);
        if (w.insn.info->reference == ReferenceKind::MethodAndProto) {
            const uint32_t index = w.insn.protoIndex;
            out += "; proto: ";
            const ProtoEntry* callProto = index < w.model.protos.size() ? &w.model.protos[index] : nullptr;
            if (!callProto)
                w.Damaged("proto index", index);
            ReturnType(callProto);
            Signature(callProto);
        }
        CloseExtraComment(out, commentStart);
    }

    // The class a call of super goes to; a class without superclass calls "super".
    void Superclass()
    {
        const DexModel& model = w.model;
        const uint32_t super =
            w.m.classIndex < model.classes.size() ? model.classes[w.m.classIndex].superclass_idx : NO_INDEX;
        if (super == NO_INDEX)
            w.out += "super";
        else
            w.TypeName(super);
    }

private:
    void ReturnType(const ProtoEntry* p)
    {
        if (p)
            w.TypeName(p->return_type_idx);
    }
    void Signature(const ProtoEntry* p)
    {
        std::string& out = w.out;
        out += '(';
        for (size_t i = 0; p && i < p->parameterTypes.size(); ++i) {
            if (i > 0)
                out += ", ";
            w.TypeName(p->parameterTypes[i]);
        }
        out += ')';
    }

    StatementWriter& w;
    const MethodEntry* method = nullptr;
    const ProtoEntry* proto = nullptr;
};

// invoke-polymorphic reads like invoke-virtual, its range form like invoke-virtual/range.
Op callKind(Op op)
{
    switch (op) {
    case Op::INVOKE_POLYMORPHIC: return Op::INVOKE_VIRTUAL;
    case Op::INVOKE_POLYMORPHIC_RANGE: return Op::INVOKE_VIRTUAL_RANGE;
    default: return op;
    }
}

// The arguments, one name per parameter: a long or a double takes two
// registers and shows the name of the first. Registers past the proto's
// parameters (a call that does not match its method) still show one by one,
// so that nothing of the instruction is hidden. A range call leaves out
// registers whose name is empty.
template <typename RegisterAt>
void writeArguments(StatementWriter& w, const ProtoEntry* proto, uint32_t count, RegisterAt registerAt,
                    Unnamed unnamed)
{
    bool any = false;
    size_t parameter = 0;
    for (uint32_t i = 0; i < count;) {
        const uint32_t r = registerAt(i);
        const bool wide = proto && parameter < proto->parameterTypes.size()
            && IsWideType(w.model, proto->parameterTypes[parameter]);
        ++parameter;
        i += wide ? 2 : 1;
        if (unnamed == Unnamed::LeftOut && r < 256 && w.m.regs[r].name.empty())
            continue;
        if (any)
            w.out += ", ";
        w.Register(r);
        any = true;
    }
}

// "<result> = <receiver or class>-><name>(<arguments>);" with up to five
// argument registers. The result register of a static call shows, and from
// here on has, its plain name.
void renderCall(StatementWriter& w)
{
    const Instruction& insn = w.insn;
    std::string& out = w.out;
    const Op kind = callKind(insn.op);
    const bool isStatic = kind == Op::INVOKE_STATIC;
    CallTarget target(w);
    const int32_t result = w.ResultRegister();
    target.Comment(Mnemonic::Shown);
    w.Indent();
    if (result >= 0) {
        if (isStatic)
            w.ForgetName(uint32_t(result));
        w.Register(uint32_t(result));
        out += " = ";
    }
    const uint32_t receiver = insn.arguments[0];
    if (kind == Op::INVOKE_SUPER)
        target.Superclass();
    else if (isStatic || (kind == Op::INVOKE_DIRECT && w.m.regs[receiver].name == "this"))
        target.Class();
    else
        w.Register(receiver);
    out += "->";
    target.Name();
    out += '(';
    const uint32_t first = isStatic ? 0 : 1;
    const uint32_t count = std::min<uint32_t>(insn.argumentCount, 5);
    if (count > first) {
        writeArguments(w, target.ArgumentProto(), count - first,
                       [&](uint32_t i) { return uint32_t(insn.arguments[first + i]); }, Unnamed::Shown);
    }
    out += ");\r\n";
}

// A range call's comment stands first and leaves the mnemonic out; the
// result register takes its plain name.
void renderRangeCall(StatementWriter& w)
{
    const Instruction& insn = w.insn;
    std::string& out = w.out;
    const Op kind = callKind(insn.op);
    CallTarget target(w);
    const int32_t result = w.ResultRegister();
    target.Comment(Mnemonic::LeftOut);
    w.Indent();
    const bool assigns = result >= 0 && (kind != Op::INVOKE_STATIC_RANGE || !target.ReturnsVoid());
    if (assigns) {
        w.ForgetName(uint32_t(result));
        w.Register(uint32_t(result));
        out += " = ";
    }
    uint32_t skipped = 1;  // the receiver
    if (kind == Op::INVOKE_STATIC_RANGE) {
        target.Class();
        skipped = 0;
    } else if (kind == Op::INVOKE_SUPER_RANGE) {
        target.Superclass();
    } else if (insn.argumentCount == 0) {
        // A call of an instance method needs a receiver; without one the code is broken.
        ++w.m.result.damaged;
        AppendBadData(out, "no receiver");
    } else {
        w.Register(insn.firstRegister);
    }
    out += "->";
    target.Name();
    out += '(';
    if (insn.argumentCount > skipped) {
        writeArguments(w, target.ArgumentProto(), insn.argumentCount - skipped,
                       [&](uint32_t i) { return uint32_t(uint64_t(insn.firstRegister) + skipped + i); },
                       Unnamed::LeftOut);
    }
    out += ");\r\n";
}

// "call_site_<n>(<arguments>)", assigned to the move-result's register.
void renderCustomCall(StatementWriter& w)
{
    const Instruction& insn = w.insn;
    std::string& out = w.out;
    const bool range = insn.op == Op::INVOKE_CUSTOM_RANGE;
    const int32_t result = w.ResultRegister();
    out += kExtraCommentOpen;
    if (!range) {
        out += insn.info->mnemonic;
        out += ": ";
    }
    out += "call_site_";
    AppendDecimal(out, insn.index);
    out += kExtraCommentClose;
    w.Indent();
    if (result >= 0) {
        out += PlainRegisterName(uint32_t(result));
        if (range)
            w.ForgetName(uint32_t(result));
        out += " = ";
    }
    out += "call_site_";
    AppendDecimal(out, insn.index);
    out += '(';
    if (range) {
        for (uint32_t i = 0; i < insn.argumentCount; ++i) {
            if (i > 0)
                out += ", ";
            w.Register(insn.firstRegister + i);
        }
    } else {
        for (uint32_t i = 0; i < insn.argumentCount && i < 5; ++i) {
            if (i > 0)
                out += ", ";
            w.Register(insn.arguments[i]);
        }
    }
    out += ");\r\n";
}

} // namespace

void RenderInvoke(StatementWriter& w)
{
    if (w.insn.info->reference == ReferenceKind::CallSite)
        renderCustomCall(w);
    else if (w.insn.info->range)
        renderRangeCall(w);
    else
        renderCall(w);
}

} // namespace corvane
