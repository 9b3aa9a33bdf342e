// Every listing byte that corvane-dump writes for every fixture, pinned by its
// SHA-256, together with the tool's exit status and summary lines. A change
// that alters a listing shows here; when it is meant, write the manifest anew:
//   CORVANE_WRITE_MANIFEST=1 build/tests/tst_manifest
#include "TestSupport.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDirIterator>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

using namespace testsupport;

namespace {

const QString kTestsDir = QStringLiteral(CORVANE_FIXTURES "/..");
const QString kManifest = QStringLiteral(CORVANE_FIXTURES "/manifest/listings.sha256");

// Fixture paths relative to the tests folder, in a stable order.
QStringList fixtureInputs()
{
    QStringList inputs;
    for (const QString& folder : {QStringLiteral("fixtures"), QStringLiteral("fuzz/regressions")}) {
        QDirIterator it(kTestsDir + "/" + folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.endsWith(".dex") || folder != "fixtures")
                inputs << QDir(kTestsDir).relativeFilePath(path);
        }
    }
    inputs.sort();
    return inputs;
}

// What one run of corvane-dump on a fixture leaves: exit status, output lines
// without the varying parts (where the file is, how long it took), and one
// line per listing file with its digest.
QStringList dumpRecord(const QString& input)
{
    QTemporaryDir out;
    QProcess dump;
    const QString absolute = QDir(kTestsDir).absoluteFilePath(input);
    dump.start(QStringLiteral(CORVANE_DUMP_BINARY), {absolute, out.filePath("listings")});
    if (!dump.waitForFinished(300000))
        return {"timed out"};
    const auto clean = [&](const QByteArray& bytes) {
        QString text = QString::fromUtf8(bytes);
        text.replace(absolute, input);
        text.replace(out.filePath("listings"), QStringLiteral("OUTDIR"));
        text.replace(QRegularExpression(QStringLiteral(", [0-9.]+ s\\n")), QStringLiteral(", <seconds>\n"));
        QStringList lines = text.split('\n');
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    };
    QStringList record{"fixture " + input, "exit " + QString::number(dump.exitCode())};
    for (const QString& line : clean(dump.readAllStandardOutput()))
        record << "stdout " + line;
    for (const QString& line : clean(dump.readAllStandardError()))
        record << "stderr " + line;
    const QDir listings(out.filePath("listings"));
    for (const QString& name : listings.entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
        const QByteArray digest = QCryptographicHash::hash(readAll(listings.filePath(name)), QCryptographicHash::Sha256);
        record << QString::fromLatin1(digest.toHex()) + "  " + name;
    }
    return record;
}

} // namespace

class tst_Manifest : public QObject {
    Q_OBJECT

private slots:
    void everyListingByte();
};

void tst_Manifest::everyListingByte()
{
    QStringList actual;
    for (const QString& input : fixtureInputs())
        actual << dumpRecord(input);
    const QByteArray text = actual.join('\n').toUtf8() + '\n';

    if (qEnvironmentVariableIsSet("CORVANE_WRITE_MANIFEST")) {
        QDir().mkpath(QFileInfo(kManifest).absolutePath());
        writeAll(kManifest, text);
        QSKIP("manifest written");
    }
    const QStringList expected = QString::fromUtf8(readAll(kManifest)).split('\n', Qt::SkipEmptyParts);
    if (expected != actual) {
        writeAll(QDir::temp().filePath("listings.sha256.actual"), text);
        // Name the first lines that differ, in both directions.
        QStringList missing, unexpected;
        const QSet<QString> have(actual.begin(), actual.end()), want(expected.begin(), expected.end());
        for (const QString& line : expected)
            if (!have.contains(line) && missing.size() < 10)
                missing << line;
        for (const QString& line : actual)
            if (!want.contains(line) && unexpected.size() < 10)
                unexpected << line;
        QFAIL(qPrintable("listings differ from the manifest\nexpected, not written:\n  " + missing.join("\n  ")
                         + "\nwritten, not expected:\n  " + unexpected.join("\n  ")
                         + "\nall of it: " + QDir::temp().filePath("listings.sha256.actual")));
    }
}

QTEST_GUILESS_MAIN(tst_Manifest)
#include "tst_manifest.moc"
