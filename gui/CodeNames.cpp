#include "gui/CodeNames.h"

#include "base/Mutf8.h"
#include "base/TextFormat.h"

namespace corvane {

QString ClassName(const DexModel& model, uint32_t classIndex)
{
    const uint32_t type = classIndex < model.classes.size() ? model.classes[classIndex].class_idx : NO_INDEX;
    if (type >= model.types.size())
        return QStringLiteral("<bad class %1>").arg(classIndex);
    return DecodeMutf8(model.types[type].name);
}

QString MethodName(const DexModel& model, uint32_t method)
{
    if (method >= model.methods.size() || model.methods[method].name_idx >= model.strings.size())
        return QStringLiteral("<bad method %1>").arg(method);
    const MethodEntry& entry = model.methods[method];
    QString name = DecodeMutf8(model.strings[entry.name_idx].data) + QLatin1Char('(');
    if (entry.proto_idx < model.protos.size() && model.protos[entry.proto_idx].parameterText)
        name += DecodeMutf8(*model.protos[entry.proto_idx].parameterText);
    return name + QLatin1Char(')');
}

QString TargetDescriptorText(const DexModel& model, Target target)
{
    const std::optional<TargetText> text = DescribeTarget(model, target);
    if (!text)
        return QStringLiteral("<bad index %1>").arg(target.index);
    return DecodeMutf8(PrintableText(TargetDescriptor(*text)));
}

} // namespace corvane
