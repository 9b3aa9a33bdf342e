// How the class tree shows the items of an app's resources (ResourceTree):
// "Resources", folders and files by name, types, entries by name, and a
// value per configuration as "(default): "Settings"" or "de: @string/x",
// named as aapt names configurations. Tooltips add what the row leaves out:
// a file's path, an entry's R name and id, a style's items.
#pragma once

#include "session/AppSession.h"

#include <QtCore/QVariant>

#include <cstdint>

namespace corvane {

// The data of node of the app's resource tree for role; nothing for other roles.
QVariant ResourceItemData(const AppSession& app, uint32_t node, int role);

// The text of a value as a tree row shows it: quoted for a string, a bag by
// its parent and how many items it has.
QString ResourceValueText(const ResourceTable& table, const ConfiguredValue& value);

} // namespace corvane
