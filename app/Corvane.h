// The main window: class tree, listing table and log pane, with the menus and
// the toolbar. It owns the model of the opened file and the structure dialogs.
#pragma once

#include <QtCore/QHash>
#include <QtWidgets/QMainWindow>

#include <functional>
#include <memory>
#include <vector>

class QComboBox;
class QDialog;
class QLineEdit;
class QTreeWidgetItem;
class hiDialog;
class mlDialog;
class sdiDialog;
class tiiDialog;
class piiDialog;
class fiiDialog;
class miiDialog;

namespace Ui { class Corvane; }
#include "listing/ListingWriter.h"
namespace corvane { struct DexModel; class ListingFolder; }

class Corvane : public QMainWindow {
    Q_OBJECT

public:
    // Tree items of classes keep the path of their listing file under this role...
    static constexpr int kListingPathRole = Qt::UserRole + 1;
    // ...and their type index under this one.
    static constexpr int kClassTypeRole = Qt::UserRole + 2;

    explicit Corvane(QWidget* parent = nullptr);
    ~Corvane() override;

    // Opens a DEX file, as File, Open does once its dialog has given a path.
    // Returns true when the file was loaded; a refused file changes nothing
    // but the log.
    bool OpenFile(const QString& path);

    // What File, Open asks for a path; an empty path means the user cancelled.
    using FileChooser = std::function<QString(QWidget* parent, const QString& startFolder)>;
    void setFileChooser(FileChooser chooser) { chooseFile = std::move(chooser); }

    // Read-only views of the window's state, for tools and tests.
    bool isFileLoaded() const { return fileLoaded; }
    const corvane::DexModel& dexModel() const { return *model; }
    const QStringList& rowExtraComments() const { return extraComments; }
    quint32 adler32() const { return computedAdler32; }
    const QByteArray& sha1() const { return computedSha1; }
    const corvane::ListingFolder& listingCache() const { return *listings; }

private slots:
    void on_actionOpen_triggered();
    void on_actionHeader_item_triggered();
    void on_actionMap_list_triggered();
    void on_actionString_id_item_triggered();
    void on_actionType_id_item_triggered();
    void on_actionProto_id_item_triggered();
    void on_actionField_id_item_triggered();
    void on_actionMethod_id_item_triggered();
    void LoadFile(QTreeWidgetItem* item);
    void GoToRowByIndex(int comboIndex);
    void on_disasmView_cellDoubleClicked(int row, int column);
    void ShowExtraComment();
    void on_actionSearch_text_right_triggered();
    void on_actionSearch_text_left_triggered();
    void on_actionAbout_triggered();
    void on_disasmView_itemSelectionChanged();

protected:
    // A .dex file dropped on the window is opened like File, Open.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void Log(const QString& text);
    // Fills the tree with the model's classes, each with its field and method
    // identifiers; listingPaths gives each class's listing file.
    void BuildClassTree(const std::vector<QString>& listingPaths);
    // Adds a class item's field and method items, the first time it is expanded.
    void AddMemberItems(QTreeWidgetItem* classItem);
    // Creates the dialog on first use once a file is loaded, fills it when it
    // is new or shows an older file, then raises and shows it modeless.
    template <typename Dialog, typename Fill> void ShowStructureDialog(Dialog*& dialog, Fill fill);
    // After another file is opened: open dialogs are refilled now, hidden
    // ones when they are next shown.
    void DialogsFollowNewFile();
    void ClearListingView();

    std::unique_ptr<Ui::Corvane> ui;
    hiDialog* headerDialog = nullptr;
    mlDialog* mapListDialog = nullptr;
    sdiDialog* stringIdDialog = nullptr;
    tiiDialog* typeIdDialog = nullptr;
    piiDialog* protoIdDialog = nullptr;
    fiiDialog* fieldIdDialog = nullptr;
    miiDialog* methodIdDialog = nullptr;
    std::shared_ptr<const corvane::DexModel> model;
    corvane::MemberDefinitions defined;
    std::unique_ptr<corvane::ListingFolder> listings;
    // Field and method identifiers of each type, in table order.
    struct Members {
        std::vector<uint32_t> fields;
        std::vector<uint32_t> methods;
    };
    std::vector<Members> membersOfType;
    // The bytes of the listing on screen; its cells read their text from them.
    QByteArray shownListingBytes;
    quint32 computedAdler32 = 0;
    QByteArray computedSha1;
    QStringList extraComments;
    QList<int> methodRows;
    QComboBox* methodCombo = nullptr;
    QLineEdit* searchEdit = nullptr;
    int lastSearchRow = 0;
    bool fileLoaded = false;
    quint64 loadSerial = 0;  // counts successful opens; a dialog filled for an older one is stale
    QHash<QDialog*, quint64> filledFor;
    bool refillingDialogs = false;  // refill open dialogs without raising them
    FileChooser chooseFile;
    QString lastFolder;  // where the open dialog starts: the folder of the last opened file
};
