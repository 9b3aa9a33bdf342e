#include "gui/ComparisonDialog.h"

#include "gui/ComparisonModels.h"

#include <QtCore/QFileInfo>
#include <QtGui/QAction>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTableView>
#include <QtWidgets/QTreeView>

namespace corvane {

ComparisonDialog::ComparisonDialog(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("comparisonDialog"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    resize(900, 600);
    auto* layout = new QVBoxLayout(this);
    kinds = new QComboBox(this);
    kinds->setObjectName(QStringLiteral("changeKinds"));
    kinds->addItem(tr("All changes"), QString());
    kinds->addItem(tr("Only changed"), QStringLiteral("changed"));
    kinds->addItem(tr("Only added"), QStringLiteral("added"));
    kinds->addItem(tr("Only removed"), QStringLiteral("removed"));
    layout->addWidget(kinds);
    auto* tabs = new QTabWidget(this);
    changesView = new QTreeView(tabs);
    changesView->setObjectName(QStringLiteral("changesView"));
    changesView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    shownChanges = new ChangeFilter(this);
    changesView->setModel(shownChanges);
    tabs->addTab(changesView, tr("Changes"));
    sizesView = new QTableView(tabs);
    sizesView->setObjectName(QStringLiteral("sizeChangesView"));
    sizesView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sizesView->verticalHeader()->setVisible(false);
    sizesView->horizontalHeader()->setStretchLastSection(true);
    tabs->addTab(sizesView, tr("Sizes"));
    layout->addWidget(tabs);

    pairDialog = new QDialog(this);
    pairDialog->setObjectName(QStringLiteral("sideBySideDialog"));
    pairDialog->resize(1200, 700);
    auto* pairLayout = new QVBoxLayout(pairDialog);
    pairView = new QTableView(pairDialog);
    pairView->setObjectName(QStringLiteral("sideBySideView"));
    pairView->setFont(QFont(QStringLiteral("Courier New"), 10));
    pairView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    pairView->setSelectionBehavior(QAbstractItemView::SelectRows);
    pairView->setSelectionMode(QAbstractItemView::SingleSelection);
    pairView->setWordWrap(false);
    pairView->setShowGrid(false);
    pairView->verticalHeader()->setVisible(false);
    pairView->verticalHeader()->setDefaultSectionSize(16);
    pairView->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    pairLayout->addWidget(pairView);
    for (const auto& [key, step] : {std::pair(QKeySequence(Qt::Key_F8), 1), std::pair(QKeySequence(Qt::SHIFT | Qt::Key_F8), -1)}) {
        auto* walk = new QAction(pairDialog);
        walk->setShortcut(key);
        walk->setShortcutContext(Qt::WindowShortcut);
        connect(walk, &QAction::triggered, this, [this, step = step] { StepChange(step); });
        pairDialog->addAction(walk);
    }

    connect(kinds, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] {
        shownChanges->ShowOnly(kinds->currentData().toString());
        changesView->expandToDepth(0);
    });
    connect(changesView, &QAbstractItemView::activated, this, [this](const QModelIndex& index) {
        const QVariant k = index.siblingAtColumn(0).data(ClassChangeRole);
        if (k.isValid())
            ShowClass(k.toInt());
    });
    connect(pairView, &QAbstractItemView::activated, this, [this](const QModelIndex& index) {
        if (!pairModel || shownClass < 0 || index.column() != 1)
            return;
        const ClassChange& change = session->comparison().classes[size_t(shownClass)];
        if (const int line = pairModel->newerLine(index.row()); line >= 0 && change.newDex >= 0)
            emit NewerRowChosen(change.newDex, change.newClass, line);
    });
}

ComparisonDialog::~ComparisonDialog() = default;

void ComparisonDialog::Show(std::unique_ptr<ComparisonSession> compared)
{
    session = std::move(compared);
    setWindowTitle(tr("Changes from %1 to %2")
                       .arg(QFileInfo(session->olderPath()).fileName(), QFileInfo(session->newerPath()).fileName()));
    changesModel = ChangesModel(session->comparison());
    sizesModel = SizeChangesModel(session->comparison());
    shownChanges->setSourceModel(changesModel.get());
    sizesView->setModel(sizesModel.get());
    changesView->expandToDepth(0);
    changesView->header()->resizeSection(0, width() * 2 / 3);
    pairDialog->hide();
    show();
    raise();
}

void ComparisonDialog::ShowClass(int k)
{
    if (!session || k < 0 || size_t(k) >= session->comparison().classes.size())
        return;
    const ClassChange& change = session->comparison().classes[size_t(k)];
    shownClass = k;
    pairModel = std::make_unique<SideBySideModel>(
        session->ClassText(false, change.oldDex, change.oldClass), session->ClassText(true, change.newDex, change.newClass),
        QFileInfo(session->olderPath()).fileName(), QFileInfo(session->newerPath()).fileName());
    pairView->setModel(pairModel.get());
    pairDialog->setWindowTitle(QString::fromStdString(change.descriptor));
    pairDialog->show();
    pairDialog->raise();
    StepChange(1);
}

void ComparisonDialog::StepChange(int step)
{
    if (!pairModel)
        return;
    const int from = pairView->currentIndex().isValid() ? pairView->currentIndex().row() : (step > 0 ? -1 : pairModel->rowCount());
    const int next = pairModel->NextChange(from, step);
    if (next < 0)
        return;
    pairView->setCurrentIndex(pairModel->index(next, 0));
    pairView->scrollTo(pairModel->index(next, 0), QAbstractItemView::PositionAtCenter);
}

} // namespace corvane
