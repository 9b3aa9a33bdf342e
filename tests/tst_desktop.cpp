// What the window remembers between runs, and its zoom.
#include "TestSupport.h"
#include "gui/FontZoom.h"
#include "gui/ListingModel.h"
#include "gui/MainWindow.h"
#include "gui/NavigationHistory.h"
#include "gui/UsageResultsModel.h"
#include "gui/SearchEverywherePane.h"
#include "listing/ListingText.h"
#include "gui/WindowSettings.h"

#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtGui/QAction>
#include <QtGui/QWheelEvent>
#include <QtTest/QtTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDockWidget>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QTableView>

#include <csignal>

using namespace corvane;
using namespace testsupport;

namespace {

// Where the rows of the first DEX file's listings that match are, in the
// order of its classes and their rows; no more than most.
QList<Location> rowsMatching(const Corvane& window, const std::function<bool(const QString&)>& matches,
                             qsizetype most)
{
    // A file must be open in the window, since openApp() is dereferenced unchecked. Both loops
    // test the size, so once the limit is reached no further listing is read or parsed.
    QList<Location> found;
    const std::vector<std::string>& paths = window.openApp()->dex(0).listings.paths;
    for (uint32_t c = 0; c < paths.size() && found.size() < most; ++c) {
        const std::vector<ListingRow> rows = ParseListing(readAll(QString::fromStdString(paths[c])));
        for (size_t r = 0; r < rows.size() && found.size() < most; ++r) {
            if (matches(rows[r].text))
                found << Location{0, c, uint32_t(r)};
        }
    }
    return found;
}

} // namespace

// Tests of the main window and its parts, driven through real widgets found by object name. Each
// test builds its own window or settings object, and init() and cleanup() give it empty settings
// and a folder of its own, so the tests do not depend on their order. Many findChild results are
// used without a null check, so renaming a widget or action in the window stops these tests with a
// crash, not a failed comparison.
class tst_Desktop : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void settingsRoundTrip();
    void recentFilesKeepTheNewestTen();
    void windowRemembersWhatTheUserLeft();
    void aGoneRecentFileLeavesTheList();
    void zoomReachesEveryTextView();
    void rowHeightFollowsTheFont_data();
    void rowHeightFollowsTheFont();
    void rowsFollowZoomSteps_data();
    void rowsFollowZoomSteps();
    void resultPanesOpenReadable();
    void findKeysMoveBetweenSearchAndListing();
    void searchEverywhere_data();
    void searchEverywhere();
    void searchEverywhereCancels();
    void searchEverywhereShowsTheFirstHitsAtOnce();
    void searchEverywhereKeepsTheFirstHits();
    void signalsEndTheProgramLikeExit_data();
    void signalsEndTheProgramLikeExit();

private:
    // The texts are in menu order, so a comparison with a list checks both the entries and their
    // order.
    QStringList recentMenu(const Corvane& w) const
    {
        QStringList texts;
        for (QAction* action : w.findChild<QMenu*>("menuRecent")->actions())
            texts << action->text();
        return texts;
    }
    QString log(const Corvane& w) const { return w.findChild<QPlainTextEdit*>("infoView")->toPlainText(); }
    // Looks the view up as a plain QWidget, so one helper serves tables and text views alike.
    int points(const Corvane& w, const char* name) const { return w.findChild<QWidget*>(name)->font().pointSize(); }

    // Made anew for each test; deleting it removes the folder with what the test put there.
    std::unique_ptr<QTemporaryDir> dir;
};

// Qt Test calls this before each test and each data row. Without forgetting the settings first, a
// zoom or recent file stored by one test would change the starting state of the next.
void tst_Desktop::init()
{
    ForgetWindowSettings();
    dir = std::make_unique<QTemporaryDir>();
}

// Runs after the test function has returned, when its local windows are already destroyed, so the
// folder goes after the windows that had files open in it.
void tst_Desktop::cleanup()
{
    dir.reset();
}

void tst_Desktop::settingsRoundTrip()
{
    // The first settings object goes out of scope before the second opens the same path, so the
    // values compared at the end come from the stored file and not from memory.
    const QString path = dir->filePath("settings.ini");
    {
        WindowSettings settings(path);
        // With no file yet, each getter must give its default: zoom 0, both switches off, no
        // geometry.
        QCOMPARE(settings.zoom(), 0);
        QVERIFY(!settings.packageTree());
        QVERIFY(!settings.structuredCode());
        QVERIFY(settings.windowGeometry().isEmpty());
        settings.setZoom(3);
        settings.setPackageTree(true);
        settings.setStructuredCode(true);
        settings.setLastFolder("/data/apps");
        settings.setWindowGeometry("geometry");
        // Splitter states are kept by name, and the same name must be used to read one back.
        settings.setSplitterState("verSplitter", "state");
        settings.AddRecentFile("/data/apps/a.apk");
    }
    const WindowSettings again(path);
    QCOMPARE(again.zoom(), 3);
    QVERIFY(again.packageTree());
    QVERIFY(again.structuredCode());
    QCOMPARE(again.lastFolder(), QStringLiteral("/data/apps"));
    QCOMPARE(again.windowGeometry(), QByteArray("geometry"));
    QCOMPARE(again.splitterState("verSplitter"), QByteArray("state"));
    QCOMPARE(again.recentFiles(), QStringList{"/data/apps/a.apk"});
}

void tst_Desktop::recentFilesKeepTheNewestTen()
{
    WindowSettings settings(dir->filePath("settings.ini"));
    // Twelve files go into a list of ten with the newest first, so f12 leads, f3 is last, and f1
    // and f2 have fallen off.
    for (int k = 1; k <= 12; ++k)
        settings.AddRecentFile(QStringLiteral("/f%1.dex").arg(k));
    QCOMPARE(settings.recentFiles().size(), WindowSettings::kMostRecentFiles);
    QCOMPARE(settings.recentFiles().first(), QStringLiteral("/f12.dex"));
    QCOMPARE(settings.recentFiles().last(), QStringLiteral("/f3.dex"));
    settings.AddRecentFile("/f5.dex");  // opened again: first, and once
    QCOMPARE(settings.recentFiles().first(), QStringLiteral("/f5.dex"));
    QCOMPARE(settings.recentFiles().count("/f5.dex"), 1);
    settings.RemoveRecentFile("/f5.dex");
    QVERIFY(!settings.recentFiles().contains("/f5.dex"));
}

// A window closed with a file open, zoomed, resized and with its panes moved;
// the next one starts the same way.
void tst_Desktop::windowRemembersWhatTheUserLeft()
{
    const QString file = dir->filePath("a.dex");
    // Works on a copy in the test's own folder, which is also the folder the open dialog is
    // expected to start in at the end.
    QFile::copy(realFixture("settings-classes7.dex"), file);
    QList<int> treeSizes;
    {
        // This window lives in its own scope, so it is closed and destroyed before the second one
        // restores what it left.
        Corvane first;
        QVERIFY(!first.RestoreLayout());  // nothing stored: the window starts as it always has
        QCOMPARE(first.zoomSteps(), 0);
        first.resize(900, 600);
        first.show();
        QVERIFY(QTest::qWaitForWindowExposed(&first));
        QVERIFY(first.OpenFile(file));
        first.SetZoom(2);
        auto* splitter = first.findChild<QSplitter*>("verSplitter");
        splitter->setSizes({300, 600});
        // The splitter fits the requested sizes to the space it has, so the sizes it really took
        // are read back and compared later, not 300 and 600.
        treeSizes = splitter->sizes();
        first.close();
    }
    Corvane second;
    QVERIFY(second.RestoreLayout());
    second.show();
    QVERIFY(QTest::qWaitForWindowExposed(&second));
    // The window must be shown before its size and splitter are compared, because the layout
    // settles only then.
    QCOMPARE(second.size(), QSize(900, 600));
    QCOMPARE(second.findChild<QSplitter*>("verSplitter")->sizes(), treeSizes);
    QCOMPARE(second.zoomSteps(), 2);
    // Two zoom steps on the normal 10 points give 12.
    QCOMPARE(points(second, "disasmView"), 12);
    QCOMPARE(recentMenu(second), QStringList{QDir::toNativeSeparators(file)});
    QString startedIn;
    // Stands in for the file dialog: it notes the folder it was asked to start in and returns an
    // empty name, as when the user cancels, so no second file is opened.
    second.setFileChooser([&](QWidget*, const QString&, const QString& folder) {
        startedIn = folder;
        return QString();
    });
    second.findChild<QAction*>("actionOpen")->trigger();
    QCOMPARE(startedIn, dir->path());
}

void tst_Desktop::aGoneRecentFileLeavesTheList()
{
    const QString file = dir->filePath("gone.dex");
    QFile::copy(realFixture("settings-classes7.dex"), file);
    Corvane window;
    QVERIFY(window.OpenFile(file));
    // Deleted only after it was opened, so the menu still holds an entry for a file that no longer
    // exists.
    QFile::remove(file);
    window.findChild<QMenu*>("menuRecent")->actions().first()->trigger();
    QVERIFY(recentMenu(window).isEmpty());
    QVERIFY(log(window).endsWith(file + " is gone; it leaves the recent files"));
    QVERIFY(window.isFileLoaded());  // what was open stays
}

// Ctrl+= and Ctrl+wheel over the listing zoom the listing, the log, the usages
// and the dialogs' tables; Ctrl+0 puts them back.
void tst_Desktop::zoomReachesEveryTextView()
{
    Corvane window;
    QVERIFY(window.OpenFile(QStringLiteral(CORVANE_FIXTURES "/listing/listing.dex")));
    window.findChild<QAction*>("actionHeader_item")->trigger();
    auto* listing = window.findChild<QTableView*>("disasmView");
    // Taken before any zoom, both to see the rows grow and to see the reset bring back exactly
    // this height.
    const int rowHeight = listing->verticalHeader()->defaultSectionSize();
    QCOMPARE(points(window, "disasmView"), 10);
    window.findChild<QAction*>("actionZoom_in")->trigger();
    // An angle of 120 is one notch of a common mouse wheel, which makes one zoom step. With the
    // step from the menu action before it, the total is two.
    QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::ControlModifier,
                      Qt::NoScrollPhase, false);
    // Sent to the viewport, where a scroll area receives its wheel events, and handled before
    // sendEvent returns.
    QApplication::sendEvent(listing->viewport(), &wheel);
    QCOMPARE(window.zoomSteps(), 2);
    QCOMPARE(points(window, "disasmView"), 12);
    QCOMPARE(points(window, "infoView"), 12);
    QCOMPARE(points(window, "usagesView"), 12);
    // The dialog's table starts at 9 points, one below the listing, and moves by the same two
    // steps to 11.
    QCOMPARE(window.findChild<QTableView*>("hiTW")->font().pointSize(), 11);
    QVERIFY(listing->verticalHeader()->defaultSectionSize() > rowHeight);
    window.findChild<QAction*>("actionZoom_reset")->trigger();
    QCOMPARE(points(window, "disasmView"), 10);
    QCOMPARE(listing->verticalHeader()->defaultSectionSize(), rowHeight);
    QCOMPARE(window.findChild<QTableView*>("hiTW")->font().pointSize(), 9);
}

void tst_Desktop::rowHeightFollowsTheFont_data()
{
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("lineHeight");
    QTest::addColumn<int>("rowHeight");  // of rows 16 pixels high at 10 points, whose lines are 18 high
    // The expected height is the larger of two scaled heights, rounded up: 16 * points / 10 and 16
    // * lineHeight / 18. At 10 points with lines of 18, both give 16.
    QTest::newRow("the normal size") << 10 << 18 << 16;
    QTest::newRow("smaller, by the points") << 5 << 9 << 8;
    QTest::newRow("smaller, held up by the lines") << 8 << 16 << 15;
    QTest::newRow("larger, by the points") << 14 << 24 << 23;
    // With lines of 27 the second height is exactly 24 and passes the 22.4 from the points.
    QTest::newRow("larger, by the lines") << 14 << 27 << 24;
}

void tst_Desktop::rowHeightFollowsTheFont()
{
    QFETCH(int, points);
    QFETCH(int, lineHeight);
    QFETCH(int, rowHeight);
    QCOMPARE(RowHeightAt({10, 16, 18}, points, lineHeight), rowHeight);
}

void tst_Desktop::rowsFollowZoomSteps_data()
{
    QTest::addColumn<int>("steps");
    // Steps on both sides of zero, and zero itself, since the test expects smaller, larger and
    // equal rows in turn.
    for (const int steps : {-5, -2, -1, 0, 1, 3})
        QTest::newRow(qPrintable(QStringLiteral("%1 steps").arg(steps))) << steps;
}

// Smaller text shows more rows, larger text fewer, in the listing, the
// result panes and the dialogs' tables; no row is lower than its text needs
// (the lines are no denser than at the normal size), and the normal size
// keeps the listing's 16 pixels.
void tst_Desktop::rowsFollowZoomSteps()
{
    QFETCH(int, steps);
    Corvane window;
    QVERIFY(window.OpenFile(QStringLiteral(CORVANE_FIXTURES "/listing/listing.dex")));
    // Triggered before the tables are looked up, because the heights of the dialog's tables are
    // measured too.
    window.findChild<QAction*>("actionString_id_item")->trigger();
    const QStringList views{"disasmView", "usagesView", "searchEverywhereView", "sdiTW", "sdi_SearchList"};
    // Row and line heights of each view before the zoom, by object name; the views start at
    // different sizes, so each is compared with its own.
    QMap<QString, int> normal, normalLines;
    for (const QString& name : views) {
        const QTableView* view = window.findChild<QTableView*>(name);
        normal[name] = view->verticalHeader()->defaultSectionSize();
        normalLines[name] = QFontMetrics(view->font()).height();
    }
    QCOMPARE(normal["disasmView"], 16);
    window.SetZoom(steps);
    for (const QString& name : views) {
        const QTableView* view = window.findChild<QTableView*>(name);
        // The check below compares two ratios by multiplying across, which avoids the rounding of
        // an integer division. With rows of 16 and lines of 18 at the normal size, lines of 27
        // need height * 18 >= 27 * 16, so a height of at least 24.
        const int height = view->verticalHeader()->defaultSectionSize();
        // As dense as at the normal size at most.
        QVERIFY2(height * normalLines[name] >= QFontMetrics(view->font()).height() * normal[name], qPrintable(name));
        if (steps < 0)
            QVERIFY2(height < normal[name], qPrintable(name));
        else if (steps > 0)
            QVERIFY2(height > normal[name], qPrintable(name));
        else
            QCOMPARE(height, normal[name]);
    }
    // The default size applies to the header as a whole, while a row could keep an older height of
    // its own, so a real row is measured too. That needs a listing with at least one row.
    const QHeaderView* listingRows = window.findChild<QTableView*>("disasmView")->verticalHeader();
    QVERIFY(window.listing().rowCount() > 0);
    QCOMPARE(listingRows->sectionSize(0), listingRows->defaultSectionSize());
}

// At the window's first size, the usages open below the listing tall enough
// to read and as wide as the window, and the row they were asked from stays
// in view; search everywhere opens in the same place, as wide.
void tst_Desktop::resultPanesOpenReadable()
{
    Corvane window;
    window.show();
    // Dock and listing sizes mean little until the window is on screen and laid out.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(window.OpenFile(QStringLiteral(CORVANE_FIXTURES "/translator/translator.dex")));
    const std::optional<ClassRef> baseClass = window.openApp()->FindClass("Lt/Base;");
    QVERIFY(baseClass);
    const ClassTreeModel& tree = window.classTree();
    // The tree gives the target that usages are searched for. It is optional, since an item need
    // not have one, hence the check before it is dereferenced.
    const std::optional<Target> base = tree.ItemAt(tree.ClassItem(baseClass->dex, baseClass->classIndex)).target;
    QVERIFY(base);
    window.GoToClass("Lt/Ops;");
    // From the lowest row in view, which stays in view.
    auto* listing = window.findChild<QTableView*>("disasmView");
    // rowAt gives -1 where no row lies, so a listing too short to reach the bottom edge fails the
    // check below and does not go on with an invalid row.
    const int lowest = listing->rowAt(listing->viewport()->height() - 1);
    QVERIFY(lowest > 0);
    listing->setCurrentIndex(window.listing().index(lowest, 0));
    window.FindUsages(0, *base);
    QVERIFY(window.usages().rowCount() > 0);
    auto* usages = window.findChild<QDockWidget*>("usagesDock");
    // The dock gets its size as events are processed, so the check is repeated for a while before
    // it counts as failed.
    QTRY_VERIFY(usages->height() >= window.height() / 3);
    QVERIFY(usages->width() >= window.width() * 9 / 10);
    auto* view = window.findChild<QTableView*>("usagesView");
    QCOMPARE(view->textElideMode(), Qt::ElideMiddle);
    // QTableView makes sizeHintForColumn protected, while the base class has it public, so the
    // call goes through the base type. These two columns must show their contents uncut.
    for (const int column : {UsageResultsModel::ClassColumn, UsageResultsModel::MethodColumn})
        QVERIFY(view->columnWidth(column) >= static_cast<const QAbstractItemView*>(view)->sizeHintForColumn(column));
    // Opening the dock makes the listing shorter. The current row was at the very bottom, so it
    // stays in view only if the listing scrolls to it.
    QTRY_VERIFY(listing->visualRect(listing->currentIndex()).bottom() <= listing->viewport()->height());

    window.findChild<QAction*>("actionSearch_everywhere")->trigger();
    auto* search = window.findChild<QDockWidget*>("searchDock");
    QTRY_VERIFY(search->isVisible() && search->height() >= window.height() / 3);
    QVERIFY(search->width() >= window.width() * 9 / 10);
}

// Ctrl+F to the search field, F3 to the next hit, Escape back to the listing.
void tst_Desktop::findKeysMoveBetweenSearchAndListing()
{
    Corvane window;
    window.show();
    // Waits for the window to be active, not just visible, because the focus widget compared below
    // is known only for an active window.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QVERIFY(window.OpenFile(QStringLiteral(CORVANE_FIXTURES "/translator/translator.dex")));
    QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
    auto* search = window.findChild<QLineEdit*>("searchEdit");
    QCOMPARE(QApplication::focusWidget(), search);
    QTest::keyClicks(search, "return");
    // The key goes to the search field, not the listing, so this also shows that F3 works while
    // the field has the focus.
    QTest::keyClick(search, Qt::Key_F3);
    const int first = window.findChild<QTableView*>("disasmView")->currentIndex().row();
    QVERIFY(window.listing().RowText(first).contains("return"));
    QTest::keyClick(search, Qt::Key_Escape);
    QCOMPARE(QApplication::focusWidget(), window.findChild<QTableView*>("disasmView"));
}

void tst_Desktop::searchEverywhere_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("regular");
    // Plain text is matched without regard to case, while the expression in the next row keeps the
    // case as written.
    QTest::newRow("text, any case") << "T.OPS->" << false;
    QTest::newRow("regular expression") << "v[0-9] = 0x[0-9A-F]+;" << true;
    // The open parenthesis is never closed, so the expression is invalid and no search can run.
    QTest::newRow("broken expression") << "(v0" << true;
}

// The hits are the rows of every listing that hold the text or match the
// expression, counted here from the listings themselves; a hit leads there.
void tst_Desktop::searchEverywhere()
{
    QFETCH(QString, pattern);
    QFETCH(bool, regular);
    Corvane window;
    QVERIFY(window.OpenFile(QStringLiteral(CORVANE_FIXTURES "/translator/translator.dex")));
    window.findChild<QAction*>("actionSearch_everywhere")->trigger();
    // The window is not shown in this test, so isVisible() would be false; isVisibleTo asks
    // whether the dock would appear along with its window.
    QVERIFY(window.findChild<QDockWidget*>("searchDock")->isVisibleTo(&window));
    window.findChild<QLineEdit*>("searchEverywhereEdit")->setText(pattern);
    window.findChild<QCheckBox*>("searchEverywhereRegex")->setChecked(regular);
    SearchEverywherePane& pane = window.searchEverywhere();
    // Set up before the start so that the signal cannot be missed.
    QSignalSpy finished(&pane, &SearchEverywherePane::Finished);
    pane.Start();
    const QRegularExpression expression(pattern);
    // A broken expression is answered within Start() itself: no rows, and the error in the dock's
    // title. There is no wait for Finished on this path.
    if (regular && !expression.isValid()) {
        QCOMPARE(pane.results().rowCount(), 0);
        QVERIFY(window.findChild<QDockWidget*>("searchDock")->windowTitle().contains(expression.errorString()));
        return;
    }
    // The wait counts only a signal that arrives after it begins, so this relies on Start()
    // returning before the search ends.
    QVERIFY(finished.wait(10000));
    QList<Location> expected;
    const std::vector<std::string>& paths = window.openApp()->dex(0).listings.paths;
    for (uint32_t c = 0; c < paths.size(); ++c) {
        const std::vector<ListingRow> rows = ParseListing(readAll(QString::fromStdString(paths[c])));
        for (size_t r = 0; r < rows.size(); ++r) {
            if (regular ? expression.match(rows[r].text).hasMatch() : rows[r].text.contains(pattern, Qt::CaseInsensitive))
                expected << Location{0, c, uint32_t(r)};
        }
    }
    // Guards against a comparison of two empty lists, and makes sure that the second hit used at
    // the end exists.
    QVERIFY(expected.size() > 2);
    QCOMPARE(pane.results().rowCount(), int(expected.size()));
    for (int k = 0; k < expected.size(); ++k)
        QVERIFY(pane.results().location(k) == expected[k]);
    // The text without its indentation, the match found in it where the model says.
    for (int k = 0; k < expected.size(); ++k) {
        const QModelIndex text = pane.results().index(k, SearchResultsModel::TextColumn);
        const QString shown = text.data().toString();
        QCOMPARE(shown, shown.trimmed());
        // The start and length refer to the text as shown, after trimming, so they can be applied
        // to it directly.
        const QString match = shown.mid(text.data(SearchResultsModel::MatchStartRole).toInt(),
                                        text.data(SearchResultsModel::MatchLengthRole).toInt());
        // For plain text the marked part must be the whole pattern and nothing more, whatever its
        // case; for an expression it is enough that the marked part matches.
        QVERIFY2(regular ? expression.match(match).hasMatch() : match.compare(pattern, Qt::CaseInsensitive) == 0,
                 qPrintable(shown));
        QCOMPARE(pane.results().index(k, SearchResultsModel::LineColumn).data().toInt(), int(expected[k].row) + 1);
    }

    auto* view = window.findChild<QTableView*>("searchEverywhereView");
    // Emitted directly in place of a double click or Enter. The second hit is used, so a jump that
    // always went to the first would be noticed.
    emit view->activated(pane.results().index(1, 0));
    QVERIFY(*window.here() == expected[1]);
    QVERIFY(window.history().canGoBack());
}

void tst_Desktop::searchEverywhereCancels()
{
    Corvane window;
    QVERIFY(window.OpenFile(realFixture("settings-classes.dex")));
    window.findChild<QLineEdit*>("searchEverywhereEdit")->setText("invoke");
    SearchEverywherePane& pane = window.searchEverywhere();
    QSignalSpy finished(&pane, &SearchEverywherePane::Finished);
    pane.Start();
    // No events are processed between the start and this check, so the search must count as
    // running as soon as Start() returns.
    QVERIFY(pane.isRunning());
    window.findChild<QPushButton*>("searchEverywhereButton")->click();  // Cancel
    // A cancelled search must still send Finished, or this wait runs out.
    QVERIFY(finished.wait(20000));
    QVERIFY(!pane.isRunning());
    QCOMPARE(window.findChild<QPushButton*>("searchEverywhereButton")->text(), QStringLiteral("Search"));
}

// The hits of the first listing that holds any reach the table on their
// own, while the search goes on.
void tst_Desktop::searchEverywhereShowsTheFirstHitsAtOnce()
{
    Corvane window;
    QVERIFY(window.OpenFile(realFixture("settings-classes.dex")));
    window.findChild<QLineEdit*>("searchEverywhereEdit")->setText("invoke");
    SearchEverywherePane& pane = window.searchEverywhere();
    QSignalSpy finished(&pane, &SearchEverywherePane::Finished);
    // -1 means that no rows have arrived yet; only the first insertion is recorded, and later ones
    // leave both values alone.
    int firstRows = -1;
    bool runningThen = false;
    connect(&pane.results(), &QAbstractItemModel::rowsInserted, this, [&] {
        if (firstRows < 0) {
            firstRows = pane.results().rowCount();
            // Asked inside the handler, at the moment of the first insertion, because by the time
            // the wait ends the search is over.
            runningThen = pane.isRunning();
        }
    });
    pane.Start();
    QVERIFY(finished.wait(20000));
    const auto holdsText = [](const QString& text) { return text.contains("invoke", Qt::CaseInsensitive); };
    // Counted from the listings after the search, with the same limit as the results, so both
    // sides stop at the same number.
    const QList<Location> all = rowsMatching(window, holdsText, SearchResultsModel::kMostHits);
    QVERIFY(!all.isEmpty());
    // Hits with the class index of the first one, which are all the hits of the first listing that
    // has any. The first insertion must hold exactly these.
    const int firstFileHits =
        int(std::count_if(all.begin(), all.end(), [&](const Location& at) { return at.classIndex == all[0].classIndex; }));
    QCOMPARE(firstRows, firstFileHits);
    QVERIFY(runningThen);
    QCOMPARE(pane.results().rowCount(), int(all.size()));
}

// A search with more hits than the list keeps ends with the first ones, in
// the order of the listings and their rows.
void tst_Desktop::searchEverywhereKeepsTheFirstHits()
{
    Corvane window;
    QVERIFY(window.OpenFile(realFixture("settings-classes.dex")));
    // A dot matches any row with at least one character, which is why the expected rows are simply
    // those that are not empty.
    window.findChild<QLineEdit*>("searchEverywhereEdit")->setText(".");
    window.findChild<QCheckBox*>("searchEverywhereRegex")->setChecked(true);
    SearchEverywherePane& pane = window.searchEverywhere();
    QSignalSpy finished(&pane, &SearchEverywherePane::Finished);
    pane.Start();
    QVERIFY(finished.wait(60000));
    constexpr auto kMost = qsizetype(SearchResultsModel::kMostHits);
    // Asks for one row more than the results keep. Getting it proves that the search really had
    // more hits than fit, without parsing listings beyond that point.
    const QList<Location> expected = rowsMatching(window, [](const QString& text) { return !text.isEmpty(); }, kMost + 1);
    QCOMPARE(expected.size(), kMost + 1);
    QCOMPARE(pane.results().rowCount(), int(kMost));
    for (int k = 0; k < int(kMost); ++k)
        QVERIFY(pane.results().location(k) == expected[k]);
    QVERIFY(window.findChild<QDockWidget*>("searchDock")->windowTitle().contains("the first"));
}

void tst_Desktop::signalsEndTheProgramLikeExit_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGHUP") << SIGHUP;
}

// The program stopped by a signal removes its listings, as at File > Exit.
void tst_Desktop::signalsEndTheProgramLikeExit()
{
    QFETCH(int, signal);
    const QString file = dir->filePath("a.dex");
    QFile::copy(realFixture("settings-classes7.dex"), file);
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", dir->path());  // its settings stay in the test's folder
    environment.insert("XDG_CONFIG_HOME", dir->filePath("config"));
    // The program needs no display this way, so the test also runs on a machine without one.
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(CORVANE_APP_BINARY), {file});
    QVERIFY(program.waitForStarted());
    const QString listings = dir->filePath("ulk");
    // The signal must not be sent before the listings are written, or the folder might not exist
    // yet and the last check would pass without anything having been removed.
    QTRY_VERIFY_WITH_TIMEOUT(QDir(listings).entryList(QDir::Files).size() == 3, 20000);
    ::kill(pid_t(program.processId()), signal);
    QVERIFY(program.waitForFinished(20000));
    // A process ended by an unhandled signal is reported as CrashExit, so a normal exit with code
    // 0 shows that the program caught the signal and left on its own.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QVERIFY(!QFileInfo::exists(listings));
}

// These tests need widgets, fonts and events, so this macro creates the application object before
// it runs them.
QTEST_MAIN(tst_Desktop)
#include "tst_desktop.moc"
