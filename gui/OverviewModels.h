// The app overview as item models, one per tab: the manifest's facts and
// components, the signers, the contents, and the code weight folded by
// package. Rows that stand for a class or a package carry its name, so that
// the views can lead to the code.
#pragma once

#include "apk/AppOverview.h"

#include <QtGui/QStandardItemModel>

#include <functional>
#include <memory>
#include <string>

namespace corvane {

enum OverviewRole {
    ClassLinkRole = Qt::UserRole + 1,  // a row's class as a descriptor, "Lcom/x/Y;", to open in the listing
    PackageLinkRole,                   // a row's package, "com.x" ("" outside any), to open in the class tree
};

// The name the user gave a class the manifest names ("com.x.Main"); empty
// when they gave none.
using GivenClassName = std::function<std::string(const std::string& className)>;

// Facts, permissions and components with their intent filters; a component
// the user renamed goes by its new name, the manifest's in its tooltip.
std::unique_ptr<QStandardItemModel> ManifestModel(const AppOverview& overview, const GivenClassName& given = {});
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
