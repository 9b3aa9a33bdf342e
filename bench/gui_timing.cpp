// Times what a user waits for in the window: opening a file (load, verify,
// write every listing, fill the tree) and showing its largest class listing.
// Usage: corvane-gui-timing FILE.dex   (QT_QPA_PLATFORM=offscreen works)
#include "app/Corvane.h"
#include "dialogs/StructureDialogs.h"

#include <QtCore/QDirIterator>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtGui/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QTreeWidget>

#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: corvane-gui-timing FILE.dex\n");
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

    auto* tree = window.findChild<QTreeWidget*>(QStringLiteral("fileView"));
    QTreeWidgetItem* largest = nullptr;
    qint64 largestSize = -1;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = tree->topLevelItem(i);
        const qint64 size = QFileInfo(item->data(0, Corvane::kListingPathRole).toString()).size();
        if (size > largestSize) {
            largestSize = size;
            largest = item;
        }
    }
    timer.restart();
    tree->setCurrentItem(largest);
    QApplication::processEvents();
    const double showSeconds = double(timer.nsecsElapsed()) / 1e9;
    const int rows = window.findChild<QTableWidget*>(QStringLiteral("disasmView"))->rowCount();
    std::printf("open %.3f s (%d classes); largest listing %s: %lld bytes, %d rows, shown in %.3f s\n", openSeconds,
                tree->topLevelItemCount(), qPrintable(largest->text(0)), static_cast<long long>(largestSize), rows,
                showSeconds);

    // The string usage search over every listing, for the string "this".
    window.findChild<QAction*>(QStringLiteral("actionString_id_item"))->trigger();
    auto* strings = window.findChild<sdiDialog*>();
    int row = 0;
    while (row < strings->sdiTW->rowCount() && strings->sdiTW->item(row, 2)->text() != QLatin1String("this"))
        ++row;
    if (row == strings->sdiTW->rowCount())
        row = 0;  // no "this" in this file: any string will do
    if (row >= strings->sdiTW->rowCount())
        return 0;
    timer.restart();
    QMetaObject::invokeMethod(strings->sdiTW, "cellDoubleClicked", Q_ARG(int, row), Q_ARG(int, 2));
    const double searchSeconds = double(timer.nsecsElapsed()) / 1e9;
    std::printf("usage search for \"%s\": %d hits in %.3f s\n",
                qPrintable(strings->sdiTW->item(row, 2)->text()), strings->sdi_SearchList->rowCount(), searchSeconds);
    return 0;
}
