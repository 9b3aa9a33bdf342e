// Names of classes and methods as the tree and the lists show them: what
// the naming seam answers, decoded for display.
#pragma once

#include "dex/Names.h"
#include "dex/References.h"

#include <QtCore/QString>

#include <cstdint>

namespace corvane {

// Text of the file as lists show it: escaped as listings write it, then
// decoded for display.
QString ShownText(const std::string& bytes);
// "com.x.Y" for class_defs index classIndex; a placeholder for a bad index.
QString ClassName(const Names& names, uint32_t classIndex);
// "name(int, java.lang.String)" for method id method.
QString MethodName(const Names& names, uint32_t method);
// The name of field id field, "count"; a placeholder for a bad index.
QString FieldName(const Names& names, uint32_t field);
// The type's readable name; a placeholder for a bad index.
QString TypeName(const Names& names, uint32_t type);
// The target as DEX descriptors write it, with control characters escaped:
// what it is in the file, whatever it is called.
QString TargetDescriptorText(const DexModel& model, Target target);

} // namespace corvane
