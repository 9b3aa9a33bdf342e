// Apps' listings kept between opens in a cache folder: taken as they are by
// the next open of the same app and listing format, written anew for another
// app or format, bounded in size (the entries opened longest ago go first,
// never one in use), shared between programs (one writes while another
// waits), never written over with a user's names, and refused when their
// index does not fit; on two-DEX apps of small fixtures.
#include "TestSupport.h"
#include "ZipSupport.h"

#include "listing/ListingsIndex.h"
#include "session/AppSession.h"
#include "session/ListingCache.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <filesystem>
#include <thread>

using namespace corvane;
using namespace testsupport;

namespace {

// A two-DEX app, or its one-DEX release; an asset makes another app of the same code.
QByteArray refsApp(bool withSecondDex = true, const QByteArray& asset = {})
{
    QList<ZipItem> files{{"classes.dex", readAll(CORVANE_FIXTURES "/refs/refs.dex")}};
    if (withSecondDex)
        files.append({"classes2.dex", readAll(CORVANE_FIXTURES "/refs/refs2.dex")});
    if (!asset.isEmpty())
        files.append({"assets/note", asset});
    return buildZip(files);
}

std::unique_ptr<AppSession> open(const QString& path)
{
    Expected<std::unique_ptr<AppSession>> opened = AppSession::Open(path.toStdString());
    if (!opened)
        qFatal("%s", opened.error().c_str());
    return std::move(*opened);
}

ByteView viewOf(const std::string& bytes) { return {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}; }

QStringList entries(const QString& cache)
{
    return QDir(cache).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

// Every use the app's listings record, as text: what a cache must give back.
QStringList usesOf(const AppSession& app)
{
    QStringList uses;
    for (size_t d = 0; d < app.dexCount(); ++d) {
        const ListingReferences& refs = app.dex(d).listings.references;
        for (uint32_t c = 0; c < refs.classCount(); ++c) {
            for (const RowTarget& use : refs.uses(c))
                uses << QStringLiteral("%1/%2/%3:%4.%5")
                            .arg(d)
                            .arg(c)
                            .arg(use.row)
                            .arg(int(use.target().kind))
                            .arg(use.target().index);
            for (const RowTarget& defined : refs.definitions(c))
                uses << QStringLiteral("%1/%2/%3 defines %4.%5")
                            .arg(d)
                            .arg(c)
                            .arg(defined.row)
                            .arg(int(defined.target().kind))
                            .arg(defined.target().index);
        }
    }
    return uses;
}

} // namespace

class tst_ListingCache : public QObject {
    Q_OBJECT

private slots:
    void init();
    void sameAppIsTakenFromTheCache();
    void anotherAppOrFormatIsWrittenAnew();
    void cacheIsKeptUnderItsBound();
    void secondProgramWaitsForTheWriter();
    void renamesAreWrittenOutsideTheCache();
    void namedListingsAreKeptForTheNextOpen();
    void openWithNamesKeepsTheAppsOwnListings();
    void indexThatDoesNotFitIsRefused();
    void cancelledWritingLeavesNoEntry();

private:
    WriteReport write(AppSession& app, const std::string& format = "f1", const OpenStepProgress& progress = {})
    {
        return app.WriteListings(ListingPlace::InCache(cache->path().toStdString(), format), RowIndex::Record,
                                 progress);
    }
    QString appAt(const QString& name, const QByteArray& bytes)
    {
        const QString path = files->filePath(name);
        writeAll(path, bytes);
        return path;
    }

    std::unique_ptr<QTemporaryDir> cache, files;
};

void tst_ListingCache::init()
{
    cache = std::make_unique<QTemporaryDir>();
    files = std::make_unique<QTemporaryDir>();
}

void tst_ListingCache::sameAppIsTakenFromTheCache()
{
    const QString path = appAt("app.apk", refsApp());
    QStringList firstUses;
    std::string firstPath;
    {
        const std::unique_ptr<AppSession> app = open(path);
        const WriteReport written = write(*app);
        QVERIFY(!written.fromCache);
        QVERIFY(written.notCached.empty());
        QCOMPARE(entries(cache->path()), QStringList{QString::fromStdString(app->sha256()) + "-f1"});
        firstUses = usesOf(*app);
        firstPath = app->dex(1).listings.paths[0];
        QVERIFY(QFileInfo(QString::fromStdString(firstPath)).isFile());
        QVERIFY(!firstUses.isEmpty());
    }
    // Nothing goes with the session but its lock; nothing is written beside the app.
    QVERIFY(QFileInfo(QString::fromStdString(firstPath)).isFile());
    QVERIFY(!QFileInfo::exists(files->filePath("ulk")));
    const QByteArray listing = readAll(QString::fromStdString(firstPath));

    const std::unique_ptr<AppSession> again = open(path);
    const WriteReport reused = write(*again);
    QVERIFY(reused.fromCache);
    QCOMPARE(again->dex(1).listings.paths[0], firstPath);
    QCOMPARE(usesOf(*again), firstUses);
    QCOMPARE(readAll(QString::fromStdString(firstPath)), listing);
    QVERIFY(again->references().ClassDefinition("Lr/Base;").has_value());
}

void tst_ListingCache::anotherAppOrFormatIsWrittenAnew()
{
    const std::unique_ptr<AppSession> app = open(appAt("app.apk", refsApp()));
    QVERIFY(!write(*app).fromCache);
    // The next release of the app: other bytes, another entry.
    const std::unique_ptr<AppSession> changed = open(appAt("next.apk", refsApp(false)));
    QVERIFY(!write(*changed).fromCache);
    QCOMPARE(entries(cache->path()).size(), 2);
    QCOMPARE(changed->dexCount(), size_t(1));
    // Another program version: written anew too, beside what the first wrote.
    const std::unique_ptr<AppSession> otherFormat = open(QString::fromStdString(app->path()));
    QVERIFY(!write(*otherFormat, "f2").fromCache);
    QCOMPARE(entries(cache->path()).size(), 3);
}

void tst_ListingCache::cacheIsKeptUnderItsBound()
{
    const std::string folder = cache->path().toStdString();
    const auto entryOf = [](const WriteReport& written) {
        return QFileInfo(QString::fromStdString(written.cached)).fileName();
    };
    QString a, b;
    {
        a = entryOf(write(*open(appAt("a.apk", refsApp(true)))));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // b is opened after a
        b = entryOf(write(*open(appAt("b.apk", refsApp(false)))));
    }
    const std::unique_ptr<AppSession> shown = open(appAt("c.apk", refsApp(true, "c")));
    const QString c = entryOf(write(*shown));
    QStringList all{a, b, c};
    all.sort();
    QCOMPARE(entries(cache->path()), all);

    // A bound of one byte: a, opened longest ago, goes; b is kept as asked;
    // c is shown by a session and stays.
    const CacheTrim trim = TrimCache(folder, 1, b.toStdString());
    QCOMPARE(trim.removed, 1u);
    QCOMPARE(trim.inUse, 1u);
    QVERIFY(!entries(cache->path()).contains(a));
    QCOMPARE(entries(cache->path()).size(), 2);

    // Clearing leaves only what a program shows.
    const CacheTrim cleared = ClearCache(folder);
    QCOMPARE(cleared.removed, 1u);
    QCOMPARE(entries(cache->path()), QStringList{c});
}

void tst_ListingCache::secondProgramWaitsForTheWriter()
{
    const QString path = appAt("app.apk", refsApp());
    const std::unique_ptr<AppSession> app = open(path);
    const std::string key = app->sha256() + "-f1";
    // Another program has the entry to write it: this one waits, then gives up
    // and writes its listings beside the file.
    Expected<CacheEntry> writer = CacheEntry::Take(cache->path().toStdString(), key);
    QVERIFY(writer);
    QVERIFY(!writer->complete());
    int waited = 0;
    ListingPlace place = ListingPlace::InCache(cache->path().toStdString(), "f1");
    place.waitForWriter = std::chrono::milliseconds(300);
    const WriteReport aside =
        app->WriteListings(place, RowIndex::Record, [&](OpenStep, uint32_t, uint32_t) { ++waited; });
    QVERIFY2(aside.notCached.find("another program is writing") != std::string::npos, aside.notCached.c_str());
    QVERIFY(waited >= 2);
    QVERIFY(QFileInfo(QString::fromStdString(app->dex(0).listings.paths[0])).isFile());
    QVERIFY(QString::fromStdString(app->dex(0).listings.paths[0]).startsWith(files->filePath("ulk")));
    app->RemoveListings();

    // Once the writer is done, the entry is shared by both.
    writer = Error{"gone"};
    const std::unique_ptr<AppSession> first = open(path);
    QVERIFY(!write(*first).fromCache);
    const std::unique_ptr<AppSession> second = open(path);
    QVERIFY(write(*second).fromCache);
    QCOMPARE(second->dex(0).listings.paths[0], first->dex(0).listings.paths[0]);
    QCOMPARE(ClearCache(cache->path().toStdString()).inUse, 1u);
}

void tst_ListingCache::renamesAreWrittenOutsideTheCache()
{
    const QString path = appAt("app.apk", refsApp());
    { write(*open(path)); }
    const std::unique_ptr<AppSession> app = open(path);
    QVERIFY(write(*app).fromCache);
    const std::optional<ClassRef> base = app->FindClass("Lr/Base;");
    QVERIFY(base);
    const std::string cached = app->dex(base->dex).listings.paths[base->classIndex];
    const QByteArray own = readAll(QString::fromStdString(cached));
    app->names(base->dex).SetClassName(app->dex(base->dex).model().classes[base->classIndex].class_idx, "r.Payment");
    QCOMPARE(app->RewriteListings({*base}), 0u);
    const std::string rewritten = app->dex(base->dex).listings.paths[base->classIndex];
    QVERIFY(rewritten != cached);
    QVERIFY(readAll(QString::fromStdString(rewritten)).contains("r.Payment"));
    QCOMPARE(readAll(QString::fromStdString(cached)), own);
    app->RemoveListings();
    QVERIFY(!QFileInfo::exists(QString::fromStdString(rewritten)));
    QVERIFY(QFileInfo::exists(QString::fromStdString(cached)));
}

// An app opened again with the same names takes their listings as the first
// open with them wrote them; other names write a set of their own, and the
// set no program shows any more goes, counted in the cache's size till then.
void tst_ListingCache::namedListingsAreKeptForTheNextOpen()
{
    const QString path = appAt("app.apk", refsApp());
    { write(*open(path)); }
    const auto openNamed = [&](const char* name, std::string& listing) {
        std::unique_ptr<AppSession> app = open(path);
        if (!write(*app).fromCache)
            return app;
        const std::optional<ClassRef> base = app->FindClass("Lr/Base;");
        app->names(base->dex).SetClassName(app->dex(base->dex).model().classes[base->classIndex].class_idx, name);
        if (app->WriteNamedListings([&] { return std::vector<ClassRef>{*base}; }) == 0)
            listing = app->dex(base->dex).listings.paths[base->classIndex];
        return app;
    };
    std::string first, again, other;
    {
        const std::unique_ptr<AppSession> app = openNamed("r.Payment", first);
        QVERIFY(readAll(QString::fromStdString(first)).contains("r.Payment"));
    }
    const QDateTime written = QFileInfo(QString::fromStdString(first)).lastModified();
    const qint64 bytes = QFileInfo(QString::fromStdString(first)).size();
    std::unique_ptr<AppSession> shown = openNamed("r.Payment", again);
    QCOMPARE(again, first);
    QCOMPARE(QFileInfo(QString::fromStdString(again)).lastModified(), written);
    const uint64_t withOneSet = TrimCache(cache->path().toStdString(), ~uint64_t(0)).bytesLeft;
    {
        // A list of classes that does not fit the app is not taken: they are written again.
        const QString set = QString::fromStdString(first).section('/', 0, -3);
        QVERIFY(QFileInfo::exists(set + "/classes"));
        writeAll(set + "/classes", "0 4000000000\n");
        std::string listing;
        const std::unique_ptr<AppSession> app = openNamed("r.Payment", listing);
        QVERIFY(readAll(QString::fromStdString(listing)).contains("r.Payment"));
    }

    // A set shown by a program stays while another is kept beside it.
    const std::unique_ptr<AppSession> renamed = openNamed("r.Invoice", other);
    QVERIFY(readAll(QString::fromStdString(other)).contains("r.Invoice"));
    QVERIFY(QFileInfo::exists(QString::fromStdString(first)));
    QCOMPARE(TrimCache(cache->path().toStdString(), ~uint64_t(0)).bytesLeft, withOneSet + uint64_t(bytes));

    // A rename made meanwhile is never written over a kept set.
    const std::optional<ClassRef> base = shown->FindClass("Lr/Base;");
    shown->names(base->dex).SetClassName(shown->dex(base->dex).model().classes[base->classIndex].class_idx,
                                         "r.Receipt");
    QCOMPARE(shown->RewriteListings({*base}), 0u);
    QVERIFY(readAll(QString::fromStdString(first)).contains("r.Payment"));
    QVERIFY(readAll(QString::fromStdString(shown->dex(base->dex).listings.paths[base->classIndex])).contains("r.Receipt"));

    // Once no program shows it, the next set kept removes it.
    shown.reset();
    std::string latest;
    const std::unique_ptr<AppSession> last = openNamed("r.Total", latest);
    QVERIFY(!QFileInfo::exists(QString::fromStdString(first)));
    QVERIFY(QFileInfo::exists(QString::fromStdString(other)));
    QVERIFY(QFileInfo::exists(QString::fromStdString(latest)));
}

// An open with names, before the cache has the app, shows listings written
// beside it with those names, and writes the app's own into the cache
// meanwhile, which the next open takes as any other open's.
void tst_ListingCache::openWithNamesKeepsTheAppsOwnListings()
{
    const QString path = appAt("app.apk", refsApp());
    const auto openNamed = [&] {
        std::unique_ptr<AppSession> app = open(path);
        const std::optional<ClassRef> base = app->FindClass("Lr/Base;");
        app->names(base->dex).SetClassName(app->dex(base->dex).model().classes[base->classIndex].class_idx,
                                           "r.Payment");
        const WriteReport written = write(*app);
        if (written.fromCache || !written.cached.empty() || !written.listingsNowhere.empty())
            qFatal("not written beside the app");
        if (!readAll(QString::fromStdString(app->dex(base->dex).listings.paths[base->classIndex])).contains("r.Payment"))
            qFatal("not written with the names told");
        return app;
    };
    {
        const std::unique_ptr<AppSession> app = openNamed();
        app->FinishKeeping();
    }
    const std::unique_ptr<AppSession> own = open(path);
    QVERIFY(write(*own).fromCache);
    const std::optional<ClassRef> base = own->FindClass("Lr/Base;");
    const QByteArray listing = readAll(QString::fromStdString(own->dex(base->dex).listings.paths[base->classIndex]));
    QVERIFY(listing.contains("r.Base") && !listing.contains("r.Payment"));
    // What the thread recorded is what a write of its own records.
    const QTemporaryDir folder;
    const std::unique_ptr<AppSession> written = open(path);
    written->WriteListings(ListingPlace::InFolder(folder.path().toStdString()), RowIndex::Record);
    QCOMPARE(usesOf(*own), usesOf(*written));
}

void tst_ListingCache::indexThatDoesNotFitIsRefused()
{
    const QString path = appAt("app.apk", refsApp());
    std::string indexPath;
    {
        const std::unique_ptr<AppSession> app = open(path);
        indexPath = write(*app).cached + "/index";
        // An index is only read for the files it was saved for.
        std::vector<ClassListingsResult> results;
        for (size_t d = 0; d < app->dexCount(); ++d)
            results.push_back(app->dex(d).listings);
        const std::string saved = SaveListingsIndex(results, "/c");
        std::vector<const DexModel*> models{&app->dex(0).model(), &app->dex(1).model()};
        QVERIFY(ReadListingsIndex(viewOf(saved), "/c", models));
        QVERIFY(!ReadListingsIndex(viewOf(saved), "/c", {models[0]}));
        const std::string cut = saved.substr(0, saved.size() - 1);
        QVERIFY(!ReadListingsIndex(viewOf(cut), "/c", models));
        // A path that leaves its folder is refused whole.
        std::vector<ClassListingsResult> escaping = results;
        escaping[0].paths[0] = "/c/../../etc/x.ulk";
        const std::string escapes = SaveListingsIndex(escaping, "/c");
        QVERIFY(!ReadListingsIndex(viewOf(escapes), "/c", models));
    }
    // A damaged index is written anew by the next open.
    writeAll(QString::fromStdString(indexPath), "damaged");
    const std::unique_ptr<AppSession> again = open(path);
    const WriteReport rewritten = write(*again);
    QVERIFY(!rewritten.fromCache);
    QVERIFY(rewritten.notCached.empty());
    QVERIFY(readAll(QString::fromStdString(indexPath)).startsWith("CORVANE LISTINGS INDEX"));
}

void tst_ListingCache::cancelledWritingLeavesNoEntry()
{
    const QString path = appAt("app.apk", refsApp());
    {
        const std::unique_ptr<AppSession> app = open(path);
        const std::atomic<bool> stop{true};
        const WriteReport stopped = app->WriteListings(
            ListingPlace::InCache(cache->path().toStdString(), "f1"), RowIndex::Record, {}, FileNames::FilesOwn, &stop);
        QVERIFY(stopped.cancelled);
        QVERIFY(!QFileInfo::exists(QString::fromStdString(stopped.cached) + "/index"));
    }
    // What a cancelled open left is written anew, and then taken.
    const std::unique_ptr<AppSession> app = open(path);
    QVERIFY(!write(*app).fromCache);
    const std::unique_ptr<AppSession> again = open(path);
    QVERIFY(write(*again).fromCache);
}

QTEST_GUILESS_MAIN(tst_ListingCache)
#include "tst_listingcache.moc"
