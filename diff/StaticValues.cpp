#include "diff/StaticValues.h"

#include "base/WorkBudget.h"
#include "dex/ClassDataReader.h"
#include "listing/AnnotationWriter.h"
#include "listing/ListingContext.h"

namespace corvane {

namespace {

// Where field stands among the class's static fields, which the values follow one to one.
std::optional<uint32_t> staticFieldPosition(ByteView file, const ClassDataInfo& classData, uint32_t field)
{
    ClassDataReader data(file, classData);
    data.StartList();
    for (uint32_t k = 0; k < classData.static_fields_size; ++k) {
        const std::optional<EncodedField> next = data.NextField();
        if (!next)
            return std::nullopt;
        if (next->fieldIndex == field)
            return k;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> StaticValueText(ByteView file, const Names& names, uint32_t classIndex, uint32_t field)
{
    const DexModel& model = names.model();
    if (classIndex >= model.classes.size())
        return std::nullopt;
    const ClassEntry& c = model.classes[classIndex];
    if (!c.classData || c.static_values_off == 0)
        return std::nullopt;
    const std::optional<uint32_t> position = staticFieldPosition(file, *c.classData, field);
    if (!position)
        return std::nullopt;
    ByteReader values(file, c.static_values_off);
    const uint32_t count = values.uleb128();
    if (values.failed() || *position >= count)
        return std::nullopt;
    // The listing's own writer of values, so that both say the same; the
    // values before the field are written too, to find where it starts.
    WorkBudget budget(WorkBudget::ForFile(file.size));
    ListingContext context(file, names, &budget);
    AnnotationWriter writer(context);
    std::string text;
    for (uint32_t k = 0; k <= *position; ++k) {
        text.clear();
        const uint8_t typeByte = values.u1();
        if (values.failed())
            return std::nullopt;
        if (!writer.WriteEncodedValue(values, typeByte, text) && k < *position)
            return std::nullopt;
    }
    return text;
}

} // namespace corvane
