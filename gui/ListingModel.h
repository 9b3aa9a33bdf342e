// The listing on screen as a table model: one row per line of a class
// listing, its text with the layout markers taken off, a colour for class and
// method lines and comments, and the line's extra comment. Rows read their
// text from the listing's bytes and decode it only when asked; what a row is
// (where its jump leads, which instruction it shows) comes from the rows the
// writer recorded, made when first asked for.
#pragma once

#include "base/LargeAllocator.h"
#include "listing/ListingText.h"
#include "listing/ViewRows.h"
#include "translator/ListingRows.h"

#include <QtCore/QAbstractTableModel>
#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace corvane {

class ListingModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Role {
        ExtraCommentRole = Qt::UserRole + 1,  // the row's extra comment, or an empty text
        RowKindRole,                          // the RowKind, as an int
        UserCommentRole,                      // the user's comment on the row, or an empty text
        BookmarkRole,                         // true for a row the user bookmarked
    };

    // What the user noted on a row, laid over the listing: nothing of it is
    // in the listing's text.
    struct RowNote {
        QString comment;
        bool bookmarked = false;
        QString originalName;  // the file's own name of what the row defines, when the user gave another
    };
    using RowNotes = std::unordered_map<int, RowNote>;

    struct Heading {
        QString text;  // the class line or method head, after its marker
        int row = 0;
    };

    // What the rows of the listing shown are, as the writer recorded them:
    // made only when something asks.
    using RowsSource = std::function<ClassRows()>;

    explicit ListingModel(QObject* parent = nullptr);

    // Shows the listing in the file at path, text or compressed (read by
    // ReadListingFile, at most its first GiB); the title heads the column.
    // Why not, when it cannot be read: the model then shows what it showed before.
    Expected<void> Load(const QString& path, const QString& title, RowsSource rows = {});
    // Shows the listing held in bytes. A class shown otherwise than its
    // listing file writes it (its bodies structured) gives fileRows, the
    // rows of that file, which rows are matched with (see ViewRows).
    void SetListing(const QByteArray& bytes, const QString& title, RowsSource rows = {})
    {
        SetListingText(std::string_view(bytes.constData(), size_t(bytes.size())), title, std::move(rows));
    }
    void SetListingText(std::string_view bytes, const QString& title, RowsSource rows = {}, RowsSource fileRows = {});
    // No rows, only the title.
    void Clear(const QString& title);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The user's notes on the listing shown, by row, in place of those before.
    // A listing shown anew has none until they are set again.
    void SetNotes(RowNotes notes);
    const RowNote* NoteAt(int row) const;

    // The row's text: its indentation, then the line without its marker.
    QString RowText(int row) const;
    QString ExtraComment(int row) const;
    RowKind Kind(int row) const;
    // The number of bytes of the row's line in the listing.
    int LineLength(int row) const { return int(Line(row).size()); }
    // The class line and the method heads, in listing order.
    const std::vector<Heading>& headings() const { return headingList; }
    // The heading typed names, by its index in headings(): the one that reads
    // so, or else the first that holds the text; case aside. None for an
    // empty text or one no heading holds.
    std::optional<int> HeadingNamed(const QString& typed) const;

    // The row of the label that the jump on row (a goto, a case, a catch's
    // goto) leads to, in the same method. Nothing when the row makes no jump,
    // its label is not there, or the listing's rows are not known.
    std::optional<int> LabelRowFor(int row) const;
    // What each row is, as the writer recorded it; empty when it is not known.
    const ClassRows& classRows() const;
    // Whether the rows shown are those of the class's listing file.
    bool showsFile() const { return !fileRowsSource; }
    // The row shown that stands for row fileRow of the class's listing file,
    // and the other way round: the same row while the file is shown.
    int ShownRow(uint32_t fileRow) const;
    uint32_t FileRow(int shownRow) const;

    // The first row from start on, one step (+1 or -1) at a time and around
    // the end, whose text contains text, ignoring case.
    std::optional<int> Find(const QString& text, int start, int step) const;

private:
    // What a row keeps: where its line starts and how it reads. Everything
    // else is found again in the line's bytes when the row is shown.
    struct Row {
        uint32_t lineStart = 0;
        RowKind kind = RowKind::Plain;
        bool blockCommentBefore = false;  // a block comment is open where the line starts
        bool decoded = false;             // the line holds a carriage return: its texts are in decodedRows
    };
    // A row with a carriage return inside its line: its texts, decoded once.
    struct DecodedRow {
        QString text;
        QString comment;
    };
    class Classifier;

    // Classes and shows the listing in spare.
    void ShowSpare(const QString& newTitle, RowsSource rows, RowsSource fileRows = {});
    // Shows the classified listing in spare; the listing shown before becomes the spare.
    void Show(const QString& newTitle, Classifier&& classified);
    QVariant NoteData(int row, int role) const;
    std::string_view Line(int row) const;
    LineSpan Span(int row) const;

    ByteBuffer bytes;
    // The memory of the listing shown before, used again for the next one so
    // that it needs no fresh memory.
    ByteBuffer spare;
    QString title;
    std::vector<Row, LargeAllocator<Row>> rows;
    std::unordered_map<int, DecodedRow> decodedRows;
    std::vector<Heading> headingList;
    RowsSource rowsSource;
    RowsSource fileRowsSource;  // for a listing that its file does not hold
    RowNotes notes;
    mutable std::unique_ptr<ClassRows> recordedRows;  // once made
    const ViewRows& viewRows() const;
    mutable std::unique_ptr<ViewRows> matchedRows;  // once made
};

} // namespace corvane
