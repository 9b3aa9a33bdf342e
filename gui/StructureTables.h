// The seven structure tables of the Show menu, each described once: the
// dialog's names, title, size and look, its columns, and how its rows are
// made from an opened file. One dialog class shows any of them.
#pragma once

#include "session/AppSession.h"
#include "gui/StructureTableModel.h"

#include <QtCore/QSize>
#include <QtCore/QStringList>

#include <array>
#include <optional>

class QDialog;
class QTableView;

namespace corvane {

enum class StructureTableId { Header, MapList, StringIds, TypeIds, ProtoIds, FieldIds, MethodIds };
inline constexpr std::array<StructureTableId, 7> kStructureTables = {
    StructureTableId::Header,   StructureTableId::MapList,  StructureTableId::StringIds, StructureTableId::TypeIds,
    StructureTableId::ProtoIds, StructureTableId::FieldIds, StructureTableId::MethodIds,
};

struct StructureTable {
    const char* dialogName;  // object names the window and its tests find the dialog and table by
    const char* tableName;
    const char* title;
    QSize size;
    const char* dialogStyleSheet;  // nullptr: the dialog sets none
    bool horizontalLayout;         // the header dialog lays its table out in a row
    QStringList columns;
    bool sortable;            // by the first column, descending, from the start
    bool fitColumnsToText;    // columns as wide as their widest text after each fill
    bool searchesUsages;      // a second table lists the listing lines that use the double-clicked string
    void (*finish)(QDialog& dialog, QTableView& table);  // what sets this table apart from the others
    StructureRows (*rows)(const SessionDex& dex);
    std::optional<TargetKind> rowsAre;  // the kind of id each row is, by row number: its usages can be found
};

const StructureTable& StructureTableFor(StructureTableId id);

} // namespace corvane
