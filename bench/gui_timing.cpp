// Times what a user waits for in the window: opening a file (load, verify,
// write every listing, fill the tree) and showing its largest class listing.
// Usage: corvane-gui-timing FILE   (a DEX file or an app; QT_QPA_PLATFORM=offscreen works)
#include "gui/ListingModel.h"
#include "gui/MainWindow.h"
#include "gui/StructureDialog.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtGui/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QTableView>
#include <QtWidgets/QTreeView>

#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: corvane-gui-timing FILE\n");
        return 2;
    }
    Corvane window;
    window.resize(1200, 800);
    window.show();
    QApplication::processEvents();

    QElapsedTimer timer;
    timer.start();
    if (!window.OpenFile(QString::fromLocal8Bit(argv[1])))
        return 1;
    QApplication::processEvents();
    const double openSeconds = double(timer.nsecsElapsed()) / 1e9;

    // The class with the largest listing, of any DEX file of an app.
    const corvane::ClassTreeModel& tree = window.classTree();
    QModelIndex largest;
    qint64 largestSize = -1;
    int classes = 0;
    const auto consider = [&](const QModelIndex& item) {
        ++classes;
        const qint64 size = QFileInfo(item.data(corvane::ClassTreeModel::ListingPathRole).toString()).size();
        if (size > largestSize) {
            largestSize = size;
            largest = item;
        }
    };
    for (int row = 0; row < tree.rowCount(); ++row) {
        const QModelIndex item = tree.index(row, 0);
        if (window.app().isArchive) {
            for (int k = 0; k < tree.rowCount(item); ++k)
                consider(tree.index(k, 0, item));
        } else {
            consider(item);
        }
    }
    // The item is on screen, as it is when a user clicks it: the time is the listing's.
    auto* treeView = window.findChild<QTreeView*>(QStringLiteral("fileView"));
    treeView->scrollTo(largest);
    QApplication::processEvents();
    timer.restart();
    treeView->setCurrentIndex(largest);
    QApplication::processEvents();
    const double showSeconds = double(timer.nsecsElapsed()) / 1e9;
    // Once more, after another class: the second look at a class, the common case.
    treeView->setCurrentIndex(tree.index(largest.row() == 0 ? 1 : 0, 0, largest.parent()));
    QApplication::processEvents();
    treeView->scrollTo(largest);
    QApplication::processEvents();
    timer.restart();
    treeView->setCurrentIndex(largest);
    QApplication::processEvents();
    const double againSeconds = double(timer.nsecsElapsed()) / 1e9;
    std::printf("open %.3f s (%d classes); largest listing %s: %lld bytes, %d rows, shown in %.3f s, again in %.3f s\n",
                openSeconds, classes, qPrintable(largest.data().toString()),
                static_cast<long long>(largestSize), window.listing().rowCount(), showSeconds, againSeconds);

    // The string usage search over every listing, for the string "this".
    window.findChild<QAction*>(QStringLiteral("actionString_id_item"))->trigger();
    corvane::StructureDialog* strings = window.structureDialog(corvane::StructureTableId::StringIds);
    const QAbstractItemModel* shown = strings->table()->model();
    int row = 0;
    while (row < shown->rowCount() && shown->index(row, 2).data().toString() != QLatin1String("this"))
        ++row;
    if (row == shown->rowCount())
        row = 0;  // no "this" in this file: any string will do
    if (row >= shown->rowCount())
        return 0;
    timer.restart();
    strings->SearchUsages(row);
    const double searchSeconds = double(timer.nsecsElapsed()) / 1e9;
    std::printf("usage search for \"%s\": %d hits in %.3f s\n", qPrintable(shown->index(row, 2).data().toString()),
                strings->usages()->rowCount(), searchSeconds);
    return 0;
}
