// The bytecode beside the listing: the class on screen as dexdump -d writes
// it, in a pane of its own (View > Bytecode). Selecting a listing row selects
// the instruction it shows, and selecting an instruction selects the listing
// row that shows it; a heading and a method's head go together. Under the
// lines, the selected line's code item in hex, the line's bytes marked.
#pragma once

#include "gui/BytecodeModel.h"
#include "gui/CodeItemHex.h"
#include "gui/ClassBrowser.h"
#include "gui/ListingPane.h"

#include <QtCore/QObject>

class QDockWidget;
class QTableView;

namespace corvane {

class AppSession;

class BytecodePane : public QObject {
    Q_OBJECT

public:
    BytecodePane(QDockWidget* dock, QTableView* view, QTableView* hexView, QTableView* listingView,
                 ClassBrowser& browser, ListingPane& listing, QObject* parent = nullptr);

    // Another app opens, which outlives the pane's use of it; nothing for none.
    void SetApp(const AppSession* app);
    const BytecodeModel& model() const { return lines; }
    const CodeItemHex& codeItem() const { return bytes; }

    // The pane shown or hidden; hidden, it disassembles nothing.
    void SetShown(bool shown);
    // The bytecode row that shows what listing row shows, selected; and the
    // listing row that shows bytecode row, selected.
    void FollowListingRow(int row);
    void FollowBytecodeRow(int row);

private:
    void ShowClass();
    void FitColumnToLines();
    void ShowBytesOf(int row);

    QDockWidget* dock;
    QTableView* view;
    QTableView* hexView;
    QTableView* listingView;
    ClassBrowser& browser;
    ListingPane& listing;
    const AppSession* app = nullptr;
    BytecodeModel lines;
    CodeItemHex bytes;
    std::optional<ClassRef> shownClass;  // whose bytecode the model holds
    bool following = false;              // one pane moving the other: not back again
    bool sized = false;                  // given its first width
};

} // namespace corvane
