// gui/: the window and what it shows. Models hold the state (a listing, the
// class tree, the structure tables) and are tested without widgets; panes and
// dialogs show them; the main window only wires the parts together.
//
// The main window: the class tree beside the listing and the log, the menus
// and the toolbar. It wires the parts together: the open file, the tree
// model, the listing pane and the structure dialogs.
#pragma once

#include "gui/ClassTreeModel.h"
#include "gui/DexDocument.h"
#include "gui/StructureTables.h"

#include <QtWidgets/QMainWindow>

#include <functional>
#include <memory>

class QComboBox;
class QLineEdit;

namespace Ui { class Corvane; }
namespace corvane { class ListingModel; class ListingPane; class StructureDialog; class StructureDialogs; }

class Corvane : public QMainWindow {
    Q_OBJECT

public:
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
    bool isFileLoaded() const { return document.isLoaded(); }
    // The DEX file the dialogs show: the one of the current tree item, the first one at first.
    const corvane::DexModel& dexModel() const;
    const corvane::OpenedApp& app() const { return document.app(); }
    quint32 adler32() const { return document.current().computedAdler32; }
    const QByteArray& sha1() const { return document.current().computedSha1; }
    const corvane::ListingFolder& listingFolder() const { return document.listingFolder(); }
    const corvane::ClassTreeModel& classTree() const { return classes; }
    const corvane::ListingModel& listing() const;
    corvane::StructureDialog* structureDialog(corvane::StructureTableId id) const;

protected:
    // A DEX file or an app dropped on the window is opened like File, Open.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void AddToolbarFields();
    void ConnectActions();
    void ChooseAndOpenFile();
    void ShowClassListing(const QModelIndex& item);
    void ShowStructureTable(corvane::StructureTableId id);
    void ShowAbout();
    void Log(const QString& text);
    void LogOpened(const QString& path, const corvane::OpenReport& report);
    QString DexTitle(size_t dex) const;

    std::unique_ptr<Ui::Corvane> ui;
    QComboBox* methodCombo = nullptr;
    QLineEdit* searchEdit = nullptr;
    corvane::DexDocument document;
    corvane::ClassTreeModel classes;
    corvane::ListingPane* listingPane = nullptr;
    corvane::StructureDialogs* dialogs = nullptr;
    size_t shownDex = 0;  // the DEX file of the current tree item
    FileChooser chooseFile;
    QString lastFolder;  // where the open dialog starts: the folder of the last opened file
};
