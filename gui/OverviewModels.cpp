/*
 * Turns an AppOverview into four item models: the manifest, the signers, the contents and the
 * weight of code per package. Each builder makes a fresh model, fills it with read-only cells from
 * the helpers and hands it to the caller; nothing is shared between calls. Text from the app is
 * shown through PrintableText, and what could not be read becomes a red row with its reason. Cells
 * for components, the application class and packages also carry a link under a role of its own,
 * apart from the text shown.
 */
#include "gui/OverviewModels.h"

#include "base/TextFormat.h"

#include <QtCore/QLocale>
#include <QtGui/QBrush>

#include <map>

namespace corvane {

namespace {

QString text(const std::string& raw)
{
    return QString::fromStdString(PrintableText(raw));
}

// The cells have no owner until the list is appended to a model or an item, which then deletes
// them; a list left unappended leaks.
QList<QStandardItem*> row(std::initializer_list<QString> cells)
{
    QList<QStandardItem*> items;
    for (const QString& cell : cells) {
        auto* item = new QStandardItem(cell);
        item->setEditable(false);
        items << item;
    }
    return items;
}

QStandardItem* damaged(const std::string& reason)
{
    auto* item = new QStandardItem(QObject::tr("damaged: %1").arg(text(reason)));
    item->setForeground(QBrush(QColor(220, 80, 60)));
    item->setEditable(false);
    return item;
}

QString bytesText(uint64_t bytes)
{
    return QLocale::c().toString(qulonglong(bytes));
}

QStandardItem* componentItem(const AppComponent& component, const GivenClassName& given)
{
    const QString exported = component.exported() ? QObject::tr("exported") : QObject::tr("not exported");
    // given may be an empty function, and an empty answer from it means the class is shown by its
    // name from the manifest.
    const std::string newName = given ? given(component.className) : std::string();
    // The parts are filled in one pass, so a %1 inside a class name stays as text. An activity a.B
    // that states no exported attribute and is not exported reads "activity a.B (not exported, by
    // default)".
    QString label = QStringLiteral("%1 %2 (%3%4)")
                        .arg(text(component.kind), text(newName.empty() ? component.className : newName), exported,
                             component.exportedAttribute ? QString() : QObject::tr(", by default"));
    if (!component.permission.empty())
        label += QObject::tr(", needs %1").arg(text(component.permission));
    auto* item = new QStandardItem(label);
    item->setEditable(false);
    if (!newName.empty())
        item->setToolTip(QObject::tr("Named in the manifest: %1").arg(text(component.className)));
    // The link is made from the manifest's name even when a given name is shown, so renaming a
    // class does not change where its row leads.
    item->setData(QByteArray::fromStdString(ClassDescriptor(component.className)), ClassLinkRole);
    for (const IntentFilter& filter : component.filters) {
        QStringList parts;
        for (const std::string& action : filter.actions)
            parts << text(action);
        for (const std::string& category : filter.categories)
            parts << text(category);
        for (const std::string& data : filter.data)
            parts << text(data);
        item->appendRow(row({QObject::tr("intent filter: %1").arg(parts.join(QStringLiteral(", ")))}));
    }
    return item;
}

// Classes, methods and fields are left blank for the caller. Bytes go in as a number, so that
// sorting puts 900 below 1000, which as texts would compare the other way round. The share is
// shown rounded, with the exact value under UserRole: 250 of 2000 bytes reads "12.5 %". Without
// DEX bytes it is 0.
QList<QStandardItem*> weightRow(const QString& name, uint64_t bytes, uint64_t dexBytes)
{
    QList<QStandardItem*> cells = row({name, QString(), QString(), QString(), QString(), QString()});
    const double share = dexBytes ? 100.0 * double(bytes) / double(dexBytes) : 0.0;
    cells[BytesColumn]->setData(qulonglong(bytes), Qt::DisplayRole);
    cells[ShareColumn]->setData(QStringLiteral("%1 %").arg(share, 0, 'f', 1), Qt::DisplayRole);
    cells[ShareColumn]->setData(share, Qt::UserRole);
    return cells;
}

// The bytes that no class takes, in a row of their own, so that the
// top-level rows add up to all DEX bytes.
void appendRestOfDexFiles(QStandardItemModel& model, const AppOverview& overview)
{
    // Only top-level rows are added up, since a package's bytes already hold those of its
    // subpackages. With 1000 bytes in the DEX files and 700 in packages, the new row gets 300.
    uint64_t inPackages = 0;
    for (int r = 0; r < model.rowCount(); ++r)
        inPackages += model.item(r, BytesColumn)->data(Qt::DisplayRole).toULongLong();
    // Tested before the subtraction, which on unsigned numbers would wrap round to a huge value.
    if (overview.dexBytes <= inPackages)
        return;
    QList<QStandardItem*> rest =
        weightRow(QObject::tr("(rest of the DEX files)"), overview.dexBytes - inPackages, overview.dexBytes);
    rest[PackageColumn]->setForeground(QBrush(QColor(128, 128, 128)));
    rest[PackageColumn]->setToolTip(QObject::tr("What no class takes: the header, the id tables, strings, "
                                                "type lists, annotations, debug information, static values"));
    model.appendRow(rest);
}

} // namespace

std::unique_ptr<QStandardItemModel> ManifestModel(const AppOverview& overview, const GivenClassName& given)
{
    auto model = std::make_unique<QStandardItemModel>();
    model->setHorizontalHeaderLabels({QObject::tr("Manifest"), QObject::tr("Value")});
    // An archive without a manifest to show is reported as damaged, with the reason; a DEX file
    // alone is not expected to have one and gets a plain row.
    if (!overview.manifest) {
        model->appendRow(overview.isArchive ? damaged(overview.manifestProblem)
                                            : row({QObject::tr("A DEX file alone has no manifest")}).first());
        return model;
    }
    const ManifestFacts& m = *overview.manifest;
    const auto sdk = [](const std::optional<int>& level) { return level ? QString::number(*level) : QString(); };
    model->appendRow(row({QObject::tr("Package"), text(m.package)}));
    model->appendRow(row({QObject::tr("Version code"), text(m.versionCode)}));
    model->appendRow(row({QObject::tr("Version name"), text(m.versionName)}));
    model->appendRow(row({QObject::tr("Min SDK"), sdk(m.minSdk)}));
    model->appendRow(row({QObject::tr("Target SDK"), sdk(m.targetSdk)}));
    QList<QStandardItem*> application =
        row({QObject::tr("Application class"), m.applicationClass.empty() ? QObject::tr("(Android's own)")
                                                                          : text(m.applicationClass)});
    if (!m.applicationClass.empty())
        application[1]->setData(QByteArray::fromStdString(ClassDescriptor(m.applicationClass)), ClassLinkRole);
    model->appendRow(application);
    model->appendRow(row({QObject::tr("Debuggable"), m.debuggable ? QObject::tr("yes") : QObject::tr("no")}));
    // Children hang on the first cell, because a tree view shows only the children of column 0;
    // the second cell holds their count.
    QList<QStandardItem*> permissions = row({QObject::tr("Permissions"), QString::number(m.permissions.size())});
    for (const std::string& permission : m.permissions)
        permissions[0]->appendRow(row({text(permission)}));
    model->appendRow(permissions);
    QList<QStandardItem*> components = row({QObject::tr("Components"), QString::number(m.components.size())});
    for (const AppComponent& component : m.components)
        components[0]->appendRow(componentItem(component, given));
    model->appendRow(components);
    // Damage does not hide what could be read: the facts stand above and the reasons follow.
    for (const std::string& reason : m.damage)
        model->appendRow(damaged(reason));
    return model;
}

std::unique_ptr<QStandardItemModel> SignersModel(const AppOverview& overview)
{
    auto model = std::make_unique<QStandardItemModel>();
    model->setHorizontalHeaderLabels({QObject::tr("Certificate"), QObject::tr("Value")});
    for (const CertificateFacts& c : overview.signing.certificates) {
        QList<QStandardItem*> certificate = row({text(c.scheme), text(c.subject)});
        const std::pair<QString, const std::string*> facts[] = {
            {QObject::tr("Issuer"), &c.issuer},          {QObject::tr("Valid from"), &c.notBefore},
            {QObject::tr("Valid until"), &c.notAfter}, {QObject::tr("SHA-256"), &c.sha256},
        };
        for (const auto& [name, value] : facts)
            certificate[0]->appendRow(row({name, text(*value)}));
        model->appendRow(certificate);
    }
    for (const std::string& reason : overview.signing.damage)
        model->appendRow(damaged(reason));
    // An archive is called unsigned only when it has neither certificates nor damage, since a
    // damaged signature is not a missing one. A DEX file alone gets no such row.
    if (overview.isArchive && overview.signing.certificates.empty() && overview.signing.damage.empty())
        model->appendRow(row({QObject::tr("unsigned")}));
    return model;
}

std::unique_ptr<QStandardItemModel> ContentsModel(const AppOverview& overview)
{
    auto model = std::make_unique<QStandardItemModel>();
    model->setHorizontalHeaderLabels({QObject::tr("Part"), QObject::tr("Version"), QObject::tr("Bytes"),
                                      QObject::tr("Classes"), QObject::tr("Methods"), QObject::tr("Fields"),
                                      QObject::tr("Strings")});
    for (const DexContents& dex : overview.dexFiles)
        model->appendRow(row({dex.name.empty() ? QObject::tr("DEX file") : text(dex.name), text(dex.version),
                              bytesText(dex.bytes), QString::number(dex.classes), QString::number(dex.methods),
                              QString::number(dex.fields), QString::number(dex.strings)}));
    if (!overview.isArchive)
        return model;
    for (const NativeLibraries& abi : overview.nativeLibraries) {
        // tr fills %n with the count first, then arg puts the ABI name in place of %1. The row has
        // three cells, so its count columns stay blank.
        QList<QStandardItem*> libraries = row({QObject::tr("native libraries, %1: %n file(s)", nullptr,
                                                           int(abi.names.size())).arg(text(abi.abi)),
                                               QString(), bytesText(abi.bytes)});
        for (const std::string& name : abi.names)
            libraries[0]->appendRow(row({text(name)}));
        model->appendRow(libraries);
    }
    model->appendRow(row({QObject::tr("assets: %n file(s)", nullptr, int(overview.assets.files)), QString(),
                          bytesText(overview.assets.bytes)}));
    QList<QStandardItem*> resources = row({QObject::tr("resources: %n file(s)", nullptr, int(overview.resources.files)),
                                           QString(), bytesText(overview.resources.bytes)});
    for (const auto& [type, entries] : overview.resourceTypes)
        resources[0]->appendRow(row({QObject::tr("%1: %n entries", nullptr, int(entries)).arg(text(type))}));
    model->appendRow(resources);
    return model;
}

std::unique_ptr<QStandardItemModel> CodeWeightModel(const AppOverview& overview)
{
    // Sums per folded name ("" for classes outside any package); std::map
    // keeps parents before their children.
    std::map<QString, PackageWeight> sums;
    for (const PackageWeight& weight : overview.packages) {
        const QString name = text(weight.name);
        QString prefix;
        // A package counts towards each of its parents: 300 bytes in com.example.ui are added to
        // com, com.example and com.example.ui. The empty name splits into one empty part, so
        // classes outside any package gather under "".
        for (const QString& part : name.split(QLatin1Char('.'))) {
            prefix = prefix.isEmpty() ? part : prefix + QLatin1Char('.') + part;
            PackageWeight& sum = sums[prefix];
            sum.classes += weight.classes;
            sum.methods += weight.methods;
            sum.fields += weight.fields;
            sum.bytes += weight.bytes;
        }
    }
    auto model = std::make_unique<QStandardItemModel>();
    model->setHorizontalHeaderLabels({QObject::tr("Package"), QObject::tr("Classes"), QObject::tr("Methods"),
                                      QObject::tr("Fields"), QObject::tr("Bytes"), QObject::tr("Share")});
    std::map<QString, QStandardItem*> items;
    for (const auto& [name, sum] : sums) {
        // For com.example.ui the last dot is at 11, and the first 11 characters name the parent,
        // com.example, whose item already exists because it sorts first. A name without a dot
        // gives -1 and becomes a top-level row.
        const int dot = int(name.lastIndexOf(QLatin1Char('.')));
        QList<QStandardItem*> cells =
            weightRow(name.isEmpty() ? QObject::tr("(default package)") : name, sum.bytes, overview.dexBytes);
        cells[ClassesColumn]->setData(sum.classes, Qt::DisplayRole);
        cells[MethodsColumn]->setData(sum.methods, Qt::DisplayRole);
        cells[FieldsColumn]->setData(sum.fields, Qt::DisplayRole);
        cells[PackageColumn]->setData(name, PackageLinkRole);
        items[name] = cells[PackageColumn];
        const auto parent = dot > 0 ? items.find(name.left(dot)) : items.end();
        if (parent != items.end())
            parent->second->appendRow(cells);
        else
            model->appendRow(cells);
    }
    // Needs the top-level rows in place, as it sums them, and comes before the sort so that the
    // rest is ranked among the packages.
    appendRestOfDexFiles(*model, overview);
    model->horizontalHeaderItem(ShareColumn)->setToolTip(QObject::tr("of the bytes of all DEX files together"));
    model->setSortRole(Qt::DisplayRole);
    // Sorted last, since the nesting above relies on the map's name order. The sort reaches into
    // child rows too, so subpackages are also ranked by bytes.
    model->sort(BytesColumn, Qt::DescendingOrder);
    return model;
}

} // namespace corvane
