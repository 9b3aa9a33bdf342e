// The seven modeless structure dialogs of the Show menu. Each is created on
// first use after a file has been loaded, filled by its FillTable, and keeps
// no reference into the model: every cell owns its text.
#pragma once

#include "dex/DexModel.h"

#include <QtWidgets/QDialog>

#include <vector>

// Forward declarations are enough here because the classes hold only pointers to these types.
class QSplitter;
class QTableWidget;
class QVBoxLayout;
class QHBoxLayout;

class hiDialog : public QDialog {
    Q_OBJECT
public:
    explicit hiDialog(QWidget* parent = nullptr);
    ~hiDialog() override;
    // The caller computes both checksums over the file; the dialog only compares them with the
    // stored ones.
    void FillTable(const corvane::HeaderItem& header, quint32 computedAdler32, const QByteArray& computedSha1);
    // Owned by the dialog as its Qt child, so it must not be deleted separately.
    QTableWidget* hiTW = nullptr;
};

class mlDialog : public QDialog {
    Q_OBJECT
public:
    explicit mlDialog(QWidget* parent = nullptr);
    ~mlDialog() override;
    void FillTable(const corvane::MapList& mapList);
    QTableWidget* mlTW = nullptr;
};

class sdiDialog : public QDialog {
    Q_OBJECT
public:
    explicit sdiDialog(QWidget* parent = nullptr);
    ~sdiDialog() override;
    // Shows at most string_ids_size rows, and fewer if the vector is shorter. Earlier search hits
    // are cleared.
    void FillTable(const std::vector<corvane::StringEntry>& strings, uint32_t string_ids_size);
    // Where the usage search looks: the listing folder of the opened file.
    void setListingFolder(const QString& folder) { listingFolder = folder; }
    QTableWidget* sdiTW = nullptr;
    QTableWidget* sdi_SearchList = nullptr;
    QSplitter* splitter = nullptr;

private slots:
    // Connected by its name, which joins the table's object name and the signal. Renaming either
    // one breaks the link without a compile error.
    void on_sdiTW_cellDoubleClicked(int row);

private:
    // While this is empty or names no existing folder, a double click only clears the hits.
    QString listingFolder;
};

class tiiDialog : public QDialog {
    Q_OBJECT
public:
    explicit tiiDialog(QWidget* parent = nullptr);
    ~tiiDialog() override;
    // The strings must come from the same file as the types, since descriptor indexes are looked
    // up in them.
    void FillTable(const std::vector<corvane::TypeEntry>& types, const std::vector<corvane::StringEntry>& strings,
                   uint32_t type_ids_size);
    QTableWidget* tiiTW = nullptr;
};

class piiDialog : public QDialog {
    Q_OBJECT
public:
    explicit piiDialog(QWidget* parent = nullptr);
    ~piiDialog() override;
    void FillTable(const std::vector<corvane::ProtoEntry>& protos, uint32_t proto_ids_size);
    QTableWidget* piiTW = nullptr;
};

class fiiDialog : public QDialog {
    Q_OBJECT
public:
    explicit fiiDialog(QWidget* parent = nullptr);
    ~fiiDialog() override;
    void FillTable(const std::vector<corvane::StringEntry>& strings, const std::vector<corvane::FieldEntry>& fields,
                   uint32_t field_ids_size);
    QTableWidget* fiiTW = nullptr;
};

class miiDialog : public QDialog {
    Q_OBJECT
public:
    explicit miiDialog(QWidget* parent = nullptr);
    ~miiDialog() override;
    // Protos and types are needed to write each method's prototype; all four tables must belong to
    // one DEX file.
    void FillTable(const std::vector<corvane::StringEntry>& strings, const std::vector<corvane::MethodEntry>& methods,
                   const std::vector<corvane::ProtoEntry>& protos, const std::vector<corvane::TypeEntry>& types,
                   uint32_t method_ids_size);
    QTableWidget* miiTW = nullptr;

private slots:
    // Also connected by name through the object name "miiTW".
    void on_miiTW_itemSelectionChanged();
};
