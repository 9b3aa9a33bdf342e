/*
 * Builds a tabbed dialog once and refills it for each app. The constructor makes the views and
 * turns activated rows and chart choices into two signals, one for a class and one for a package.
 * Each fill makes new item models, hands them to the trees, and only then expands, sorts and
 * sizes, since those steps work on the model in place. The dialog owns the models, and the
 * accessors that return them need a fill first.
 */
#include "gui/AppOverviewDialog.h"

#include "gui/OverviewModels.h"
#include "gui/WeightChart.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTreeView>

#include <algorithm>

namespace corvane {

AppOverviewDialog::AppOverviewDialog(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("appOverviewDialog"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    resize(900, 600);
    auto* layout = new QVBoxLayout(this);
    tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("overviewTabs"));
    layout->addWidget(tabs);

    manifestView = AddTree(tr("Manifest"), "manifestView");
    xmlView = new QPlainTextEdit(this);
    xmlView->setObjectName(QStringLiteral("manifestXml"));
    xmlView->setReadOnly(true);
    xmlView->setLineWrapMode(QPlainTextEdit::NoWrap);
    xmlView->setFont(QFont(QStringLiteral("Courier New"), 10));
    tabs->addTab(xmlView, tr("Manifest XML"));
    signersView = AddTree(tr("Signers"), "signersView");
    contentsView = AddTree(tr("Contents"), "contentsView");

    // The splitter is the page itself, with the table above the chart, which is why this tree is
    // not made by AddTree.
    auto* weight = new QSplitter(Qt::Vertical, this);
    weightView = new QTreeView(weight);
    weightView->setObjectName(QStringLiteral("codeWeightView"));
    weightView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    weightView->setSortingEnabled(true);
    weightChart = new WeightChart(weight);
    weightChart->setObjectName(QStringLiteral("codeWeightChart"));
    tabs->addTab(weight, tr("Code weight"));

    for (QTreeView* view : {manifestView, signersView, contentsView, weightView}) {
        // Any cell of a row can be activated. Its own class link wins, then the class link in the
        // row's first column, then the package there. The package is tested for being present, not
        // for being non-empty, so a package with an empty name is still announced.
        connect(view, &QAbstractItemView::activated, this, [this](const QModelIndex& index) {
            const QModelIndex first = index.siblingAtColumn(0);
            if (const QByteArray descriptor = index.data(ClassLinkRole).toByteArray(); !descriptor.isEmpty())
                emit ClassChosen(descriptor);
            else if (const QByteArray linked = first.data(ClassLinkRole).toByteArray(); !linked.isEmpty())
                emit ClassChosen(linked);
            else if (const QVariant package = first.data(PackageLinkRole); package.isValid())
                emit PackageChosen(package.toString());
        });
    }
    connect(weightChart, &WeightChart::PackageChosen, this, &AppOverviewDialog::PackageChosen);
}

// The header only forward-declares QStandardItemModel, and unique_ptr needs the full type where it
// destroys one.
AppOverviewDialog::~AppOverviewDialog() = default;

// Needs the tab widget to exist already. Tabs stand in the order of the calls, which Fill relies
// on when it picks one by position.
QTreeView* AppOverviewDialog::AddTree(const QString& tab, const char* objectName)
{
    auto* view = new QTreeView(this);
    view->setObjectName(QLatin1String(objectName));
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setUniformRowHeights(true);
    tabs->addTab(view, tab);
    return view;
}

void AppOverviewDialog::Fill(const AppOverview& overview, const QString& title, const GivenClassName& given)
{
    setWindowTitle(tr("App overview: %1").arg(title));
    // Assigning destroys the model of the previous fill while its view still shows it; a Qt view
    // lets go of a model that is destroyed, and setModel below gives it the new one.
    manifestModel = ManifestModel(overview, given);
    signersModel = SignersModel(overview);
    contentsModel = ContentsModel(overview);
    weightModel = CodeWeightModel(overview);
    manifestView->setModel(manifestModel.get());
    signersView->setModel(signersModel.get());
    contentsView->setModel(contentsModel.get());
    weightView->setModel(weightModel.get());
    manifestView->expandToDepth(0);
    signersView->expandAll();
    weightView->sortByColumn(BytesColumn, Qt::DescendingOrder);  // the heaviest first, as the chart
    // Comes after the expanding, because a tree measures only rows that are laid out, not those
    // under closed parents. The manifest's first column is then capped: in a dialog 900 wide, 600
    // shrinks to 450 and 300 stays.
    for (QTreeView* view : {manifestView, signersView, contentsView, weightView})
        view->header()->resizeSections(QHeaderView::ResizeToContents);
    // The names of the facts leave the values half the width at least.
    manifestView->header()->resizeSection(0, std::min(manifestView->header()->sectionSize(0), width() / 2));
    // Without a manifest, the tab shows the text of the problem instead.
    xmlView->setPlainText(overview.manifest ? QString::fromStdString(overview.manifest->xmlText)
                                            : QString::fromStdString(overview.manifestProblem));
    weightChart->SetOverview(overview);
    // Code weight is added last, so with five tabs it is index 4; it opens first when the input is
    // not an archive.
    tabs->setCurrentIndex(overview.isArchive ? 0 : tabs->count() - 1);
}

} // namespace corvane
