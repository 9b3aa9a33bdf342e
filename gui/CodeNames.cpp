/*
 * Turns indexes into a DEX file's tables, and text taken from them, into strings for display. The
 * lookups by index check it against the size of the model's table before they ask Names, so a
 * damaged file yields a placeholder instead of a read past the end. Decoding comes last, after any
 * escaping.
 */
#include "gui/CodeNames.h"

#include "base/EscapedText.h"
#include "base/ListingFormat.h"
#include "base/Mutf8.h"
#include "base/TextFormat.h"

namespace corvane {

namespace {

QString badValue(const char* what, uint32_t value)
{
    return QString::fromStdString(BadValueText(what, value));
}

} // namespace

QString ShownText(const std::string& bytes)
{
    return DecodeMutf8(Escaped(bytes));
}

QString TypeName(const Names& names, uint32_t type)
{
    if (type >= names.model().types.size())
        return badValue("type index", type);
    return DecodeMutf8(names.TypeName(type));
}

QString ClassName(const Names& names, uint32_t classIndex)
{
    const DexModel& model = names.model();
    // A class index past the table becomes NO_INDEX and then fails the type check below, so one
    // test covers both a bad class and a bad class_idx. The placeholder carries the class index in
    // either case.
    const uint32_t type = classIndex < model.classes.size() ? model.classes[classIndex].class_idx : NO_INDEX;
    if (type >= model.types.size())
        return QStringLiteral("<bad class %1>").arg(classIndex);
    return DecodeMutf8(names.TypeName(type));
}

QString MethodName(const Names& names, uint32_t method)
{
    const DexModel& model = names.model();
    const std::string* name = method < model.methods.size() ? names.MethodName(method) : nullptr;
    if (!name)
        return QStringLiteral("<bad method %1>").arg(method);
    QString text = ShownText(*name) + QLatin1Char('(');
    const uint32_t proto = model.methods[method].proto_idx;
    // A bad proto_idx or a null answer leaves the parentheses empty, so the method still shows by
    // name, as "run()".
    if (const std::string* parameters = proto < model.protos.size() ? names.ParameterTypes(proto) : nullptr)
        text += DecodeMutf8(*parameters);
    return text + QLatin1Char(')');
}

QString FieldName(const Names& names, uint32_t field)
{
    const std::string* name = field < names.model().fields.size() ? names.FieldName(field) : nullptr;
    if (!name)
        return QStringLiteral("<bad field %1>").arg(field);
    return DecodeMutf8(*name);
}

QString TargetDescriptorText(const DexModel& model, Target target)
{
    const std::optional<TargetText> text = DescribeTarget(model, target);
    if (!text)
        return QStringLiteral("<bad index %1>").arg(target.index);
    return DecodeMutf8(PrintableText(TargetDescriptor(*text)));
}

} // namespace corvane
