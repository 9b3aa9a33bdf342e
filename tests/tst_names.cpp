// The naming seam: a name told to a DEX file's names shows wherever the
// file's own did, in listings (the class line, heads, calls, field accesses,
// arrays, parameter lists) and in the tree, and nowhere else; listing files
// keep the file's names.
#include "TestSupport.h"

#include "gui/ClassTreeModel.h"
#include "session/AppSession.h"

#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

using namespace corvane;
using namespace testsupport;

namespace {

const QString kRefsDex = QStringLiteral(CORVANE_FIXTURES "/refs/refs.dex");

// Failure ends the whole run through qFatal, since QVERIFY and QFAIL leave with a plain return and
// so can't be used in a function that returns a value.
std::unique_ptr<AppSession> openRefs()
{
    Expected<std::unique_ptr<AppSession>> opened = AppSession::Open(kRefsDex.toStdString());
    if (!opened)
        qFatal("%s", opened.error().c_str());
    // Dereferencing gives an lvalue and a unique_ptr can't be copied, so the session is moved out;
    // the caller then owns it.
    return std::move(*opened);
}

// An unknown class gives an empty string, not a failure. An empty text would pass every "gone"
// check, so a row needs at least one "shown" text to notice it.
QString listingOf(const AppSession& app, const std::string& descriptor)
{
    const std::optional<ClassRef> found = app.FindClass(descriptor);
    return found ? QString::fromStdString(app.RenderClass(found->dex, found->classIndex).text) : QString();
}

uint32_t typeId(const DexModel& model, const std::string& descriptor)
{
    return *FindTarget(model, {TargetKind::Type, descriptor, {}, {}});
}

// Serves methods and fields alike: the kind comes from parsing the descriptor, as in
// "Lr/Child;->twice(I)I" against "Lr/Child;->count:I". The member must exist in the model, because
// both results are dereferenced unchecked.
uint32_t memberId(const DexModel& model, const std::string& descriptor)
{
    return *FindTarget(model, *ParseTargetDescriptor(descriptor));
}

} // namespace

class tst_Names : public QObject {
    Q_OBJECT

private slots:
    void toldNamesShowInListings_data();
    void toldNamesShowInListings();
    void treeAndFilesFollowTheSeam();
};

void tst_Names::toldNamesShowInListings_data()
{
    QTest::addColumn<QString>("told");       // class, method, field or parameter
    QTest::addColumn<QString>("target");     // what is renamed, as a descriptor
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("shown");  // texts r.Child's listing then holds
    QTest::addColumn<QStringList>("gone");   // texts it no longer holds
    // The renamed class is the parent of the one rendered, so the row covers uses from outside:
    // the extends clause, array creation, new and the constructor call. Targets are written as
    // descriptors, new names in dotted form.
    QTest::newRow("class") << "class" << "Lr/Base;" << "r.Payment"
                           << QStringList{"class r.Child extends r.Payment implements r.Named",
                                          "new Array of r.Payment[", "new r.Payment", "r.Payment-><init>("}
                           << QStringList{"r.Base"};
    QTest::newRow("method") << "method" << "Lr/Child;->twice(I)I" << "doubled"
                            << QStringList{"public static int doubled(int p1)", "r.Child->doubled("}
                            << QStringList{"twice"};
    // With nothing listed as gone, this row checks only that the new name appears at an access.
    QTest::newRow("field") << "field" << "Lr/Child;->count:I" << "total"
                           << QStringList{"this->total"} << QStringList{};
    // The method keeps its name here, so the old text to miss is the whole "twice(int p1)", not
    // "twice" alone.
    QTest::newRow("parameter") << "parameter" << "Lr/Child;->twice(I)I" << "amount"
                               << QStringList{"public static int twice(int amount)", "amount = amount + amount"}
                               << QStringList{"twice(int p1)"};
}

void tst_Names::toldNamesShowInListings()
{
    QFETCH(QString, told);
    QFETCH(QString, target);
    QFETCH(QString, name);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, gone);
    const std::unique_ptr<AppSession> app = openRefs();
    Names& names = app->names(0);
    const DexModel& model = app->dex(0).model();
    const std::string descriptor = target.toStdString();
    if (told == "class")
        names.SetClassName(typeId(model, descriptor), name.toStdString());
    else if (told == "method")
        names.SetMethodName(memberId(model, descriptor), name.toStdString());
    else if (told == "field")
        names.SetFieldName(memberId(model, descriptor), name.toStdString());
    else
        names.SetParameterName(memberId(model, descriptor), 0, name.toStdString());

    // Rendered only after the name is told. The class is r.Child in every row, even when the
    // renamed target is r.Base.
    const QString listing = listingOf(*app, "Lr/Child;");
    for (const QString& text : shown)
        QVERIFY2(listing.contains(text), qPrintable(text));
    for (const QString& text : gone)
        QVERIFY2(!listing.contains(text), qPrintable(text));
}

// The tree shows the told names; the listing files keep the file's own.
void tst_Names::treeAndFilesFollowTheSeam()
{
    const std::unique_ptr<AppSession> app = openRefs();
    const DexModel& model = app->dex(0).model();
    // Both names are told before the listings are written and the tree is filled, so each output
    // has the chance to pick them up.
    app->names(0).SetClassName(typeId(model, "Lr/Base;"), "r.Payment");
    app->names(0).SetMethodName(memberId(model, "Lr/Base;->greet()V"), "welcome");
    QTemporaryDir dir;
    app->WriteListings(ListingPlace::InFolder(dir.path().toStdString()), RowIndex::Record);

    ClassTreeModel tree;
    tree.SetApp(*app);
    const ClassRef base = *app->FindClass("Lr/Base;");
    const QModelIndex item = tree.ClassItem(base.dex, base.classIndex);
    QCOMPARE(item.data().toString(), QStringLiteral("r.Payment"));
    QStringList members;
    for (int k = 0; k < tree.rowCount(item); ++k)
        members << tree.index(k, 0, item).data().toString();
    // The list is searched for a whole entry, so the tree must show exactly "welcome()", with no
    // return type or class in front.
    QVERIFY2(members.contains("welcome()"), qPrintable(members.join(", ")));
    // Only the file's name stays r.Base; the class line inside it carries the told name, as the
    // next check shows.
    QVERIFY(QFileInfo(QString::fromStdString(app->dex(0).listings.paths[base.classIndex])).fileName() == "r.Base.ulk");
    QVERIFY(readAll(QString::fromStdString(app->dex(0).listings.paths[base.classIndex])).contains("class r.Payment"));
}

QTEST_MAIN(tst_Names)
#include "tst_names.moc"
