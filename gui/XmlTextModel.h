// A compiled XML file's text as a list model: one row per line as XmlLines
// writes it (an element, an attribute, a closing tag), references named as
// "@string/app_name", each named one's id in the row's tooltip. What the
// reader found damaged follows the text as comments, so that the rows of the
// text keep the numbers that usages give them.
#pragma once

#include "apk/AppResources.h"

#include <QtCore/QAbstractListModel>

#include <cstdint>
#include <vector>

namespace corvane {

class XmlTextModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        ReferencesRole = Qt::UserRole + 1,  // the resource ids the row names, as a QVariantList of uint
    };

    explicit XmlTextModel(QObject* parent = nullptr);

    // The file's text; table names the ids in tooltips.
    void Show(const DecodedXml& xml, const ResourceTable& table);
    void Clear();
    // The resource ids row names: the attribute's own, then its value's.
    std::vector<uint32_t> ReferencesAt(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    struct Row {
        QString text;
        QString tooltip;
        std::vector<uint32_t> references;
        bool damage = false;
    };
    std::vector<Row> rows;
};

} // namespace corvane
