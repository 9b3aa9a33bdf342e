// An app's tree shows as soon as its DEX files are read; its listings are
// written behind it. A writer held before it writes stands for a large app:
// the tree, any class and the overview are there meanwhile, what needs every
// listing says that it waits and answers once they are written, a cancelled
// writing leaves classes shown and the cache entry to be written anew, and a
// rename or the window's end while they are written loses nothing.
#include "TestSupport.h"

#include "gui/ClassTreeModel.h"
#include "gui/ListingModel.h"
#include "gui/ListingProgress.h"
#include "gui/MainWindow.h"
#include "gui/NoteActions.h"
#include "gui/SearchEverywherePane.h"
#include "gui/UsageResultsModel.h"
#include "gui/UserNotes.h"
#include "listing/ListingText.h"
#include "session/AppSession.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>
#include <QtWidgets/QDockWidget>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QTreeView>

#include <future>
#include <memory>

using namespace corvane;
using namespace testsupport;

namespace {

// A writer that waits until it is let go.
struct HeldWriter {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    void LetGo() { release.set_value(); }
};

QString logOf(const Corvane& window) { return window.findChild<QPlainTextEdit*>("infoView")->toPlainText(); }

} // namespace

class tst_TreeFirst : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        ForgetWindowSettings();
        dir = std::make_unique<QTemporaryDir>();
        qputenv("XDG_CACHE_HOME", QFile::encodeName(dir->filePath("cache")));  // each test writes the app anew
        apk = dir->filePath("uiatest.apk");
        QFile::copy(realFixture("uiatest.apk"), apk);
        QFile::setPermissions(apk, QFile::ReadOwner | QFile::WriteOwner);
        held = std::make_unique<HeldWriter>();
        window = std::make_unique<Corvane>();
        window->setWritingBehindFrom(1);
        window->listingProgress().setWritingHook([released = held->released] { released.wait(); });
    }
    void cleanup()
    {
        if (held && held->released.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            held->LetGo();
        window.reset();
    }

    void treeAndClassesShowBeforeTheListingsAreWritten();
    void usagesAndSearchesWaitThenAnswer();
    void cancelledWritingKeepsClassesAndLeavesTheCacheEntryToWrite();
    void cancelledReadLeavesTheAppOpenBefore();
    void renameDuringTheWritingIsKept();
    void closingDuringTheWritingIsClean();
    void smallAppsAndDexFilesAreWrittenBeforeTheyShow();

private:
    void waitForTheEnd()
    {
        QSignalSpy ended(&window->listingProgress(), &ListingProgress::Ended);
        held->LetGo();
        QVERIFY(ended.wait(60000));
    }
    QModelIndex classItem(int dex, int row) const
    {
        return window->classTree().index(row, 0, window->classTree().index(dex, 0));
    }
    QStringList shownRows() const
    {
        QStringList rows;
        for (int r = 0; r < window->listing().rowCount(); ++r)
            rows << window->listing().RowText(r);
        return rows;
    }
    // The uses of the class with the most uses in the app, counted in a
    // session of its own, and that class.
    std::pair<Target, size_t> mostUsedClass() const
    {
        Expected<std::unique_ptr<AppSession>> opened = AppSession::Open(apk.toStdString());
        (*opened)->WriteListings(ListingPlace::NamesOnly(), RowIndex::Record);
        std::pair<Target, size_t> most{{TargetKind::Type, 0}, 0};
        const DexModel& model = (*opened)->dex(0).model();
        for (const auto& defined : model.classes) {
            const Target type{TargetKind::Type, defined.class_idx};
            const size_t uses = (*opened)->references().Usages(0, type).size();
            if (uses > most.second)
                most = {type, uses};
        }
        return most;
    }

    std::unique_ptr<QTemporaryDir> dir;
    QString apk;
    std::unique_ptr<HeldWriter> held;
    std::unique_ptr<Corvane> window;
};

// The class shown before its listing is written is the very text and rows
// that its written file shows.
void tst_TreeFirst::treeAndClassesShowBeforeTheListingsAreWritten()
{
    QVERIFY(window->OpenFile(apk));
    QCOMPARE(window->listingProgress().state(), ListingProgress::State::Writing);
    QCOMPARE(window->classTree().rowCount(), 5);
    QCOMPARE(window->classTree().rowCount(window->classTree().index(0, 0)), 212);
    QVERIFY(window->findChild<QProgressBar*>("listingProgressBar")->isVisibleTo(window.get()));
    QVERIFY(!logOf(*window).contains("fully loaded"));
    auto* tree = window->findChild<QTreeView*>("fileView");
    tree->setCurrentIndex(classItem(0, 3));
    const QStringList before = shownRows();
    QVERIFY(before.size() > 5);
    QCOMPARE(window->listing().headerData(0, Qt::Horizontal).toString(),
             classItem(0, 3).data(ClassTreeModel::ClassNameRole).toString());

    waitForTheEnd();
    QCOMPARE(window->listingProgress().state(), ListingProgress::State::Written);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!window->findChild<QStatusBar*>());  // the window has one only while listings are written
    QVERIFY2(logOf(*window).endsWith("[INFO] File " + apk + " fully loaded: 4 DEX files, 215 classes"),
             qPrintable(logOf(*window)));
    QVERIFY(QFileInfo(classItem(0, 3).data(ClassTreeModel::ListingPathRole).toString()).isFile());
    tree->setCurrentIndex(classItem(0, 4));
    tree->setCurrentIndex(classItem(0, 3));  // from its file now
    QCOMPARE(shownRows(), before);
}

void tst_TreeFirst::usagesAndSearchesWaitThenAnswer()
{
    const auto [target, uses] = mostUsedClass();
    QVERIFY(uses > 2);
    QVERIFY(window->OpenFile(apk));
    window->FindUsages(0, target);
    QCOMPARE(window->usages().rowCount(), 0);
    QVERIFY2(logOf(*window).contains("waiting for the listings: "), qPrintable(logOf(*window)));
    SearchEverywherePane& search = window->searchEverywhere();
    QSignalSpy searched(&search, &SearchEverywherePane::Finished);
    search.Open(QStringLiteral("java.lang.String"));
    search.Start();
    QVERIFY(window->findChild<QDockWidget*>("searchDock")->windowTitle().contains("waiting for the listings: "));

    waitForTheEnd();
    QCOMPARE(size_t(window->usages().rowCount()), uses);
    QVERIFY(searched.wait(60000));
    const int hits = search.results().rowCount();
    QVERIFY(hits > 0);
    search.Start();  // the same search, with every listing written from the start
    QVERIFY(searched.wait(60000));
    QCOMPARE(search.results().rowCount(), hits);
}

void tst_TreeFirst::cancelledWritingKeepsClassesAndLeavesTheCacheEntryToWrite()
{
    QVERIFY(window->OpenFile(apk));
    window->listingProgress().Cancel();
    waitForTheEnd();
    QCOMPARE(window->listingProgress().state(), ListingProgress::State::Incomplete);
    QVERIFY2(logOf(*window).contains("[INFO] writing the listings cancelled"), qPrintable(logOf(*window)));
    QVERIFY(!logOf(*window).contains("listings are kept in the cache"));
    QVERIFY(!logOf(*window).contains("fully loaded"));
    window->findChild<QTreeView*>("fileView")->setCurrentIndex(classItem(1, 0));
    QVERIFY(window->listing().rowCount() > 5);
    window->FindUsages(0, mostUsedClass().first);
    QCOMPARE(window->usages().rowCount(), 0);
    QVERIFY(logOf(*window).contains("[WARNING] the listings are incomplete"));

    // The entry was never completed: the next open writes it anew.
    window.reset();
    Corvane again;
    QVERIFY(again.OpenFile(apk));
    QVERIFY2(!logOf(again).contains("taken from the cache"), qPrintable(logOf(again)));
    QVERIFY2(logOf(again).contains("[INFO] listings are kept in the cache: "), qPrintable(logOf(again)));
}

void tst_TreeFirst::cancelledReadLeavesTheAppOpenBefore()
{
    QVERIFY(window->OpenFile(apk));
    waitForTheEnd();
    const QString other = dir->filePath("settings.apk");
    QFile::copy(realFixture("settings.apk"), other);
    window->setOpenCancel([](OpenStep step) { return step == OpenStep::ReadingDexFiles; });
    QVERIFY(!window->OpenFile(other));
    QCOMPARE(window->openApp()->path(), apk.toStdString());
    QCOMPARE(window->classTree().rowCount(window->classTree().index(0, 0)), 212);
    QCOMPARE(window->listingProgress().state(), ListingProgress::State::Written);
    window->findChild<QTreeView*>("fileView")->setCurrentIndex(classItem(1, 0));
    QVERIFY(window->listing().rowCount() > 5);
}

// The rename waits for the writing, then writes the listings that show the
// name again: neither the writer nor the rename loses the other's work.
void tst_TreeFirst::renameDuringTheWritingIsKept()
{
    window->notes().setQuestions(
        [](const QString&, const QString&) -> std::optional<QString> { return QStringLiteral("Renamed"); },
        [](const QString&, const QString&) -> std::optional<QString> { return std::nullopt; },
        [](const QStringList&) -> std::optional<int> { return 0; },
        [](const QString&, NoteActions::FileUse) { return QString(); });
    QVERIFY(window->OpenFile(apk));
    const uint32_t type = classItem(0, 3).data(ClassTreeModel::TargetIndexRole).toUInt();
    held->LetGo();
    window->notes().RenameTarget(0, {TargetKind::Type, type});
    QCOMPARE(window->listingProgress().state(), ListingProgress::State::Written);
    QVERIFY2(logOf(*window).contains("the names change once the listings are written"), qPrintable(logOf(*window)));
    QModelIndex renamed;
    const QModelIndex firstDex = window->classTree().index(0, 0);
    for (int k = 0; k < window->classTree().rowCount(firstDex) && !renamed.isValid(); ++k) {
        if (classItem(0, k).data(ClassTreeModel::TargetIndexRole).toUInt() == type)
            renamed = classItem(0, k);
    }
    QVERIFY(renamed.isValid());
    QVERIFY2(renamed.data(ClassTreeModel::ClassNameRole).toString().endsWith("Renamed"),
             qPrintable(renamed.data(ClassTreeModel::ClassNameRole).toString()));
    const Expected<QByteArray> written = ReadListingText(renamed.data(ClassTreeModel::ListingPathRole).toString());
    QVERIFY(written);
    QVERIFY(written->contains("Renamed"));
    window->findChild<QTreeView*>("fileView")->setCurrentIndex(renamed);
    QVERIFY(shownRows().join('\n').contains("Renamed"));
}

void tst_TreeFirst::closingDuringTheWritingIsClean()
{
    QVERIFY(window->OpenFile(apk));
    window->findChild<QTreeView*>("fileView")->setCurrentIndex(classItem(0, 1));
    held->LetGo();
    window.reset();  // stops the writing and waits for it before the session goes
    QVERIFY(!QFileInfo::exists(dir->filePath("ulk")));
}

void tst_TreeFirst::smallAppsAndDexFilesAreWrittenBeforeTheyShow()
{
    window->setWritingBehindFrom(Corvane::kClassesWrittenBehind);
    QVERIFY(window->OpenFile(apk));
    QCOMPARE(window->listingProgress().state(), ListingProgress::State::Written);
    QVERIFY(logOf(*window).endsWith("[INFO] File " + apk + " fully loaded: 4 DEX files, 215 classes"));
    window->setWritingBehindFrom(1);
    const QString dex = dir->filePath("settings-classes7.dex");
    QFile::copy(realFixture("settings-classes7.dex"), dex);
    QVERIFY(window->OpenFile(dex));
    QCOMPARE(window->listingProgress().state(), ListingProgress::State::Written);
    QVERIFY(logOf(*window).endsWith("[INFO] File " + dex + " fully loaded"));
}

QTEST_MAIN(tst_TreeFirst)
#include "tst_treefirst.moc"
