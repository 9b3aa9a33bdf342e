// The uses of one method, field, class, string or resource, as a table: the
// class and the method each stands in, how it uses the target, its line in
// the listing (from 1, as editors count them) and the text of its row; each
// text whole in its tooltip too. A resource is also used by lines of the
// app's compiled XML files, which stand after the code with their file in
// the class's column and "XML" as their kind. Classes and methods are named
// when the uses are set; row texts are read from the listings only for the
// rows on screen. The list can be narrowed to one kind of use.
#pragma once

#include "apk/XmlReferences.h"
#include "listing/ListingRowReader.h"
#include "session/AppSession.h"

#include <QtCore/QAbstractTableModel>

#include <optional>
#include <vector>

namespace corvane {

// How a person reads a kind of use: "call", "catch", "extends or implements" ...
QString UseKindText(UseKind kind);

class UsageResultsModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { ClassColumn, MethodColumn, KindColumn, LineColumn, RowColumn, ColumnCount };

    explicit UsageResultsModel(QObject* parent = nullptr);

    // Replaces the list with uses of app; every kind shows.
    void SetUses(std::vector<Use> uses, const AppSession& app);
    // The same for the uses of a resource: rows of the code, then lines of XML.
    void SetResourceUses(std::vector<Use> code, const std::vector<XmlUse>& xml, const AppSession& app);
    void Clear();
    // The classes' and methods' names, and the rows' texts, as the app shows them now.
    void RefreshNames(const AppSession& app);
    // Only the uses of kind; all of them with none.
    void ShowOnly(std::optional<UseKind> kind);
    // The kinds the uses have, each with how many there are, in the order of UseKind.
    std::vector<std::pair<UseKind, int>> kindCounts() const;

    // Where the use in row is: a listing row, or else (for UseKind::NamedInXml) a line of XML.
    const Location& location(int row) const { return entries[shown[size_t(row)]].use.at; }
    bool isXmlLine(int row) const { return entries[shown[size_t(row)]].use.kind == UseKind::NamedInXml; }
    const XmlUse& xmlLine(int row) const { return entries[shown[size_t(row)]].xml; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    struct Entry {
        Use use;
        QString className;    // of a line of XML: its file
        QString methodName;
        QString listingPath;
        XmlUse xml;           // a line of XML
        QString xmlText;
    };
    void AddCodeUses(std::vector<Use> uses, const AppSession& app);
    std::vector<Entry> entries;
    std::vector<size_t> shown;  // the entries of the kind shown
    mutable ListingRowReader rows;
};

} // namespace corvane
