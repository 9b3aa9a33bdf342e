// Names of classes and methods as the tree and the lists show them: the
// readable type names of the listings, decoded for display.
#pragma once

#include "dex/DexModel.h"
#include "dex/References.h"

#include <QtCore/QString>

#include <cstdint>

namespace corvane {

// "com.x.Y" for class_defs index classIndex; a placeholder for a bad index.
QString ClassName(const DexModel& model, uint32_t classIndex);
// "name(int, java.lang.String)" for method id method.
QString MethodName(const DexModel& model, uint32_t method);
// The target as DEX descriptors write it, with control characters escaped.
QString TargetDescriptorText(const DexModel& model, Target target);

} // namespace corvane
