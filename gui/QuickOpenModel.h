// The classes and methods of the open file, narrowed to those whose name holds
// a typed text (ignoring case), the exact matches first: the list behind
// Quick open. Each entry knows the listing row it opens.
#pragma once

#include "session/AppSession.h"

#include <QtCore/QAbstractListModel>

#include <string>
#include <vector>

namespace corvane {

class QuickOpenModel : public QAbstractListModel {
    Q_OBJECT

public:
    explicit QuickOpenModel(QObject* parent = nullptr);

    // The entries come from app: its classes, and the methods they define.
    // They are gathered at the first Filter, as most opens never need them.
    void SetApp(const AppSession* app);
    // Shows the entries whose name holds text; all of them for an empty text.
    void Filter(const QString& text);

    const Location& location(int row) const { return entries[shown[size_t(row)]].where; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    struct Entry {
        QString text;         // "com.x.Y" or "com.x.Y.name(int)"
        std::string key;      // the text, case-folded, in UTF-8
        std::string name;     // what an exact match is: the simple class name or the method name, case-folded
        Location where;
        bool isClass = false;
    };
    void Gather();
    void AddClass(size_t dex, uint32_t classIndex);

    const AppSession* app = nullptr;
    bool gathered = false;
    std::vector<Entry> entries;  // classes, then methods, each sorted by text
    std::vector<size_t> shown;
};

} // namespace corvane
