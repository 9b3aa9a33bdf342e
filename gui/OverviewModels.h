// The app overview as item models, one per tab: the manifest's facts and
// components, the signers, the contents, and the code weight folded by
// package. Rows that stand for a class or a package carry its name, so that
// the views can lead to the code.
#pragma once

#include "apk/AppOverview.h"

#include <QtGui/QStandardItemModel>

#include <memory>

namespace corvane {

enum OverviewRole {
    ClassLinkRole = Qt::UserRole + 1,  // a row's class as a descriptor, "Lcom/x/Y;", to open in the listing
    PackageLinkRole,                   // a row's package, "com.x" ("" outside any), to open in the class tree
};

// Facts, permissions and components with their intent filters.
std::unique_ptr<QStandardItemModel> ManifestModel(const AppOverview& overview);
// One row per certificate, its scheme and subject, with a row below it for
// each of its issuer, validity and SHA-256: long values, each on a row of its own.
std::unique_ptr<QStandardItemModel> SignersModel(const AppOverview& overview);
// The DEX files, the native libraries per ABI, the assets and the resources.
std::unique_ptr<QStandardItemModel> ContentsModel(const AppOverview& overview);
// Packages folded by their dotted parts ("com" > "com.x" > "com.x.y"), each
// with the classes, methods, fields and bytes of all below it, the heaviest
// first; and a row for the bytes that no class takes, so that the shares of
// the top-level rows add up to all DEX bytes.
std::unique_ptr<QStandardItemModel> CodeWeightModel(const AppOverview& overview);

enum CodeWeightColumn { PackageColumn, ClassesColumn, MethodsColumn, FieldsColumn, BytesColumn, ShareColumn };

} // namespace corvane
