// Apps' listings kept between opens in a cache folder: taken as they are by
// the next open of the same app and listing format, written anew for another
// app or format, bounded in size (the entries opened longest ago go first,
// never one in use), shared between programs (one writes while another
// waits), never written over with a user's names, and refused when their
// index does not fit; on two-DEX apps of small fixtures. Kept compressed,
// they read back as the very text written elsewhere (on a real app), and a
// damaged or cut file, or one naming sizes its data cannot hold, is refused
// with a reason before anything is allocated for it.
#include "TestSupport.h"
#include "ZipSupport.h"

#include "listing/ListingFile.h"
#include "listing/ListingRowReader.h"
#include "listing/ListingSearch.h"
#include "listing/ListingText.h"
#include "listing/ListingsIndex.h"
#include "session/AppSession.h"
#include "session/ListingCache.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <lz4frame.h>

#include <algorithm>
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
ByteView viewOf(const QByteArray& bytes)
{
    return {reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())};
}

const QByteArray kFrameMagic("\x04\x22\x4d\x18", 4);

// What lz4cat makes of bytes: every frame decompressed in turn, by the
// library's streaming reader; empty when it finds them damaged.
QByteArray lz4cat(const QByteArray& compressed)
{
    LZ4F_dctx* context = nullptr;
    if (LZ4F_isError(LZ4F_createDecompressionContext(&context, LZ4F_VERSION)))
        return {};
    QByteArray text;
    const char* in = compressed.constData();
    size_t left = size_t(compressed.size());
    size_t hint = 1;
    char piece[65536];
    while (left > 0 && !LZ4F_isError(hint)) {
        size_t made = sizeof piece, used = left;
        hint = LZ4F_decompress(context, piece, &made, in, &used, nullptr);
        text.append(piece, qsizetype(made));
        in += used;
        left -= used;
    }
    LZ4F_freeDecompressionContext(context);
    return hint == 0 ? text : QByteArray();
}

QByteArray compressedListing(const QByteArray& text)
{
    ListingCompressor compressor;
    std::string out;
    compressor.Append(std::string_view(text.constData(), size_t(text.size())), out);
    return QByteArray::fromStdString(out);
}

// Listing-like text of size bytes, varied enough not to shrink to nothing.
QByteArray listingText(qsizetype size)
{
    QByteArray text;
    text.reserve(size + 64);
    for (int line = 0; text.size() < size; ++line)
        text += "    v" + QByteArray::number(line % 17) + " = 0x" + QByteArray::number(line * 7919, 16)
            + ";    // line " + QByteArray::number(line) + "\r\n";
    text.truncate(size);
    return text;
}

struct ReadBack {
    Expected<size_t> size;
    QByteArray text;
    bool allocated = false;
};

ReadBack readBack(const QByteArray& file, uint64_t mostBytes = kWholeListing)
{
    ReadBack read{Error{"not read"}, {}, false};
    read.size = ListingTextOf(viewOf(file), mostBytes, [&read](size_t size) {
        read.allocated = true;
        read.text.resize(qsizetype(size));
        return read.text.data();
    });
    return read;
}

// The listing files of every class of every DEX file of the app.
std::vector<QString> listingFiles(const AppSession& app)
{
    std::vector<QString> files;
    for (size_t d = 0; d < app.dexCount(); ++d) {
        for (const std::string& path : app.dex(d).listings.paths)
            files.push_back(QString::fromStdString(path));
    }
    return files;
}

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
    void cachedListingsReadBackAsTheirText();
    void longListingsSpanFrames_data();
    void longListingsSpanFrames();
    void damagedListingsAreRefused_data();
    void damagedListingsAreRefused();
    void damagedCachedListingIsSaidWhereItIsRead();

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
        // The key ends in how the entry keeps its listings: an entry kept
        // otherwise, by an earlier program, is never taken for it.
        QCOMPARE(entries(cache->path()), QStringList{QString::fromStdString(app->sha256()) + "-f1-lz4"});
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
    const std::string key = app->sha256() + "-f1-" + kCachedListingLayout;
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
    // The session's own listings are text, as everywhere but in the cache.
    QVERIFY(readAll(QString::fromStdString(rewritten)).contains("r.Payment"));
    QVERIFY(own.startsWith(kFrameMagic));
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

// Every listing of a real app (one class of several MiB among them, written
// in pieces) reads back from the cache as exactly the text written to a
// folder of its own; lz4cat reads the files too; the entry's size is
// what its files hold.
void tst_ListingCache::cachedListingsReadBackAsTheirText()
{
    const QString path = appAt("settings.apk", readAll(realFixture("settings.apk")));
    QTemporaryDir folder;
    const std::unique_ptr<AppSession> plain = open(path);
    const WriteReport asText =
        plain->WriteListings(ListingPlace::InFolder(folder.path().toStdString()), RowIndex::Skip);
    QCOMPARE(asText.unwritten, 0u);
    QCOMPARE(asText.stats.storedBytes, asText.stats.bytes);
    const std::unique_ptr<AppSession> cached = open(path);
    const WriteReport written = write(*cached);
    QVERIFY(!written.fromCache);
    QCOMPARE(written.stats.bytes, asText.stats.bytes);
    QVERIFY2(written.stats.storedBytes * 5 < written.stats.bytes,
             qPrintable(QStringLiteral("%1 of %2").arg(written.stats.storedBytes).arg(written.stats.bytes)));

    const std::vector<QString> texts = listingFiles(*plain), kept = listingFiles(*cached);
    QCOMPARE(kept.size(), texts.size());
    uint64_t stored = 0;
    int pieces = 0;  // listings kept as more than one frame
    for (size_t k = 0; k < kept.size(); ++k) {
        const QByteArray text = readAll(texts[k]);
        const QByteArray file = readAll(kept[k]);
        stored += uint64_t(file.size());
        QVERIFY(!text.startsWith(kFrameMagic));
        QVERIFY2(file.startsWith(kFrameMagic) || text.isEmpty(), qPrintable(kept[k]));
        const Expected<QByteArray> read = ReadListingText(kept[k]);
        QVERIFY2(read, read.error().c_str());
        QVERIFY2(*read == text, qPrintable(kept[k]));
        if (text.size() > qsizetype(kListingFrameTextBytes)) {
            ++pieces;
            QCOMPARE(lz4cat(file), text);
        }
        QCOMPARE(*ReadListingText(texts[k]), text);
    }
    QVERIFY(pieces > 0);
    QCOMPARE(stored, written.stats.storedBytes);
    QCOMPARE(lz4cat(readAll(kept.front())), readAll(texts.front()));
    const QString complete = QString::fromStdString(written.cached) + "/complete";
    const uint64_t index = uint64_t(QFileInfo(QString::fromStdString(written.cached) + "/index").size());
    QCOMPARE(readAll(complete).trimmed().toULongLong(), stored + index);

    // The next open takes them, with what they hold.
    const std::unique_ptr<AppSession> again = open(path);
    const WriteReport reused = write(*again);
    QVERIFY(reused.fromCache);
    uint64_t held = 0;
    for (size_t d = 0; d < again->dexCount(); ++d)
        held += again->dex(d).listings.stats.storedBytes;
    QCOMPARE(held, written.stats.storedBytes);
}

void tst_ListingCache::longListingsSpanFrames_data()
{
    constexpr qsizetype frame = qsizetype(kListingFrameTextBytes);
    QTest::addColumn<qsizetype>("size");
    QTest::addColumn<qsizetype>("mostBytes");  // -1: the whole text
    QTest::addColumn<int>("frames");
    QTest::newRow("no text") << qsizetype(0) << qsizetype(-1) << 0;
    QTest::newRow("one byte") << qsizetype(1) << qsizetype(-1) << 1;
    QTest::newRow("a frame's worth") << frame << qsizetype(-1) << 1;
    QTest::newRow("a frame and a byte") << frame + 1 << qsizetype(-1) << 2;
    QTest::newRow("three and a half") << 3 * frame + frame / 2 << qsizetype(-1) << 4;
    QTest::newRow("cut inside the second") << 3 * frame + 5 << frame + 12345 << 4;
    QTest::newRow("cut where a frame ends") << 3 * frame + 5 << 2 * frame << 4;
    QTest::newRow("cut at once") << 2 * frame << qsizetype(0) << 2;
    QTest::newRow("cut past the end") << frame / 3 << frame << 1;
}

// A listing of several MiB is a frame per MiB, and reads back whole or, for
// a reader that takes only its start, up to where it is cut.
void tst_ListingCache::longListingsSpanFrames()
{
    QFETCH(qsizetype, size);
    QFETCH(qsizetype, mostBytes);
    QFETCH(int, frames);
    const QByteArray text = listingText(size);
    const QByteArray file = compressedListing(text);
    QCOMPARE(file.count(kFrameMagic), qsizetype(frames));
    QVERIFY(lz4cat(file) == text);
    const ReadBack read = readBack(file, mostBytes < 0 ? kWholeListing : uint64_t(mostBytes));
    QVERIFY2(read.size, read.size.error().c_str());
    const QByteArray expected = mostBytes < 0 ? text : text.left(mostBytes);
    QCOMPARE(*read.size, size_t(expected.size()));
    QVERIFY(read.text == expected);
}

void tst_ListingCache::damagedListingsAreRefused_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("reason");   // the error, after "damaged compressed listing: "
    QTest::addColumn<bool>("allocates");  // whether room for the text is asked for before the damage shows

    // A frame of ours: its header (15 bytes: the magic number, flags, block
    // descriptor, text size, header checksum), one block (its size, its
    // bytes, their checksum) and an end mark.
    const QByteArray sound = compressedListing(listingText(2 * qsizetype(kListingFrameTextBytes) + 1000));
    const auto blockSize = [&](qsizetype frame) { return qsizetype(u32At(sound, frame + 15) & 0x7FFFFFFF); };
    const qsizetype second = 15 + 4 + blockSize(0) + 4 + 4;
    const qsizetype third = second + 15 + 4 + blockSize(second) + 4 + 4;
    QCOMPARE(third + 15 + 4 + blockSize(third) + 4 + 4, sound.size());
    QTest::newRow("cut in the last frame")
        << sound.left(sound.size() - 1)
        << QStringLiteral("cut short: the frame at 0x%1 ends before its end mark").arg(third, 0, 16) << false;
    QTest::newRow("cut in the first header")
        << sound.left(10) << "cut short: the frame at 0x0 has 10 bytes, fewer than a header and an end" << false;
    QTest::newRow("cut in the second frame")
        << sound.left(second + 100)
        << QStringLiteral("cut short: the frame at 0x%1 has a block of %2 bytes at 0x%3, 81 are left")
               .arg(second, 0, 16)
               .arg(blockSize(second))
               .arg(second + 19, 0, 16)
        << false;
    QByteArray otherHeader = sound;
    otherHeader[4] = 0x68;  // blocks without checksums: an LZ4 file of another writer
    QTest::newRow("a header of another form") << otherHeader << "the frame at 0x0 has no header of a compressed listing"
                                              << false;
    QByteArray damagedData = sound;
    damagedData[19 + blockSize(0) / 2] = char(damagedData[19 + blockSize(0) / 2] ^ 0x5A);
    QTest::newRow("a damaged byte in the data")
        << damagedData << "the frame at 0x0 does not decompress: ERROR_blockChecksum_invalid" << true;
    QByteArray wrongChecksum = sound;
    wrongChecksum[19 + blockSize(0)] = char(wrongChecksum[19 + blockSize(0)] ^ 1);
    QTest::newRow("a wrong block checksum")
        << wrongChecksum << "the frame at 0x0 does not decompress: ERROR_blockChecksum_invalid" << true;
    QByteArray wrongHeader = sound;
    wrongHeader[14] = char(wrongHeader[14] ^ 1);
    QTest::newRow("a wrong header checksum")
        << wrongHeader << "the frame at 0x0 does not decompress: ERROR_headerChecksum_invalid" << true;
    QByteArray otherSize = sound;
    putU32(otherSize, 6, kListingFrameTextBytes - 1);  // which the header checksum covers
    QTest::newRow("another text size")
        << otherSize << "the frame at 0x0 does not decompress: ERROR_headerChecksum_invalid" << true;

    // Sizes no frame may name refuse the file before anything is allocated.
    QByteArray tooMuch = sound;
    putU32(tooMuch, 6, 2 * kListingFrameTextBytes);
    QTest::newRow("more text than a frame holds")
        << tooMuch << "the frame at 0x0 claims 2097152 bytes of text, more than the 1048576 a frame holds" << false;
    QByteArray small = compressedListing("x");
    QCOMPARE(small.size(), 15 + 4 + 1 + 4 + 4);  // one byte, stored as it is
    putU32(small, 6, 28 * 256 + 1);
    QTest::newRow("more text than its bytes can hold")
        << small << "the frame at 0x0 claims 7169 bytes of text, more than its 28 bytes can hold" << false;
    QByteArray pastTheEnd = sound;
    putU32(pastTheEnd, 15, 0x000FFFF0u);
    QTest::newRow("a block past the end")
        << pastTheEnd
        << QStringLiteral("cut short: the frame at 0x0 has a block of 1048560 bytes at 0x13, %1 are left")
               .arg(sound.size() - 19)
        << false;
    QByteArray largeBlock = sound;
    putU32(largeBlock, 15, 0x00200000u);
    QTest::newRow("a block larger than its frame's")
        << largeBlock << "the frame at 0x0 has a block of 2097152 bytes, more than its largest of 1048576" << false;
    QTest::newRow("bytes after the last frame")
        << sound + kFrameMagic.left(2)
        << QStringLiteral("cut short: the frame at 0x%1 has 2 bytes, fewer than a header and an end")
               .arg(sound.size(), 0, 16)
        << false;
}

// A compressed listing that is damaged or cut, or names sizes no frame may
// have, is refused with the reason, naming where; never read as text.
void tst_ListingCache::damagedListingsAreRefused()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, reason);
    QFETCH(bool, allocates);
    const ReadBack read = readBack(file);
    QVERIFY(!read.size);
    QVERIFY2(QString::fromStdString(read.size.error()).startsWith("damaged compressed listing: " + reason),
             read.size.error().c_str());
    QCOMPARE(read.allocated, allocates);
    // A reader that takes only the start of a listing is refused alike when
    // the sizes do not hold.
    if (!allocates) {
        const ReadBack start = readBack(file, 10);
        QVERIFY(!start.size);
        QVERIFY(!start.allocated);
    }
}

// A damaged file in the cache is refused wherever it is read, naming the file:
// the rows quoted from it are empty, and a search says it could not read it
// and finds what the other listings hold.
void tst_ListingCache::damagedCachedListingIsSaidWhereItIsRead()
{
    const QString path = appAt("app.apk", refsApp());
    { write(*open(path)); }
    const std::unique_ptr<AppSession> app = open(path);
    QVERIFY(write(*app).fromCache);
    const std::vector<QString> files = listingFiles(*app);
    const std::optional<ClassRef> base = app->FindClass("Lr/Base;");
    QVERIFY(base);
    const QString damaged = QString::fromStdString(app->dex(base->dex).listings.paths[base->classIndex]);
    const QByteArray sound = readAll(damaged);
    QVERIFY(ReadListingText(damaged));
    ListingRowReader rows;
    QVERIFY(!rows.RowText(damaged, 0).isEmpty());
    rows.Clear();

    writeAll(damaged, sound.left(sound.size() / 2));
    const Expected<QByteArray> read = ReadListingText(damaged);
    QVERIFY(!read);
    QVERIFY2(QString::fromStdString(read.error()).startsWith(damaged + ": damaged compressed listing: cut short: "),
             read.error().c_str());
    QVERIFY(rows.RowText(damaged, 0).isEmpty());

    const RowMatcher matcher(QStringLiteral("class"), false);
    std::vector<size_t> hitFiles, unreadable;
    QString why;
    SearchListingFiles(
        files, matcher,
        [&](size_t file, int, const QString&, std::pair<qsizetype, qsizetype>) {
            hitFiles.push_back(file);
            return true;
        },
        [](size_t) { return true; },
        [&](size_t file, const QString& reason) {
            unreadable.push_back(file);
            why = reason;
        });
    const size_t damagedFile = size_t(std::find(files.begin(), files.end(), damaged) - files.begin());
    QCOMPARE(unreadable, std::vector<size_t>{damagedFile});
    QVERIFY2(why.startsWith(damaged + ": damaged compressed listing"), qPrintable(why));
    QVERIFY(!hitFiles.empty());
    QVERIFY(std::find(hitFiles.begin(), hitFiles.end(), damagedFile) == hitFiles.end());
}

QTEST_GUILESS_MAIN(tst_ListingCache)
#include "tst_listingcache.moc"
