// The main view's page for an app's resource files, which stands in the
// listing's place while one is shown: a line that says what the file is,
// then its XML text, its picture or its first bytes in hex, whichever it is
// (ResourceFile tells).
#pragma once

#include "gui/HexDumpModel.h"
#include "gui/ResourceFile.h"
#include "gui/XmlTextModel.h"

#include <QtCore/QObject>

#include <cstdint>
#include <string>
#include <vector>

class QLabel;
class QListView;
class QScrollArea;
class QStackedWidget;
class QTableView;

namespace corvane {

class ResourcePane : public QObject {
    Q_OBJECT

public:
    struct Views {
        QLabel* title;
        QStackedWidget* pages;  // the XML text, the picture and the bytes
        QListView* xml;
        QScrollArea* imageArea;
        QLabel* image;
        QTableView* hex;
    };

    explicit ResourcePane(Views views, QObject* parent = nullptr);

    // Reads the file at path of app and shows it.
    void Show(const AppSession& app, const std::string& path);
    void Clear();

    const std::string& shownPath() const { return shown.path; }
    ResourceFile::Kind shownKind() const { return shown.kind; }
    // The line of the XML text, centred and selected.
    void SelectLine(int line);
    // The resource ids that the selected line of the XML text names.
    std::vector<uint32_t> SelectedReferences() const;
    // What the line over the file says.
    QString titleText() const;

    const XmlTextModel& xmlText() const { return xml; }
    const HexDumpModel& hexDump() const { return hex; }

private:
    QString Description() const;

    Views views;
    XmlTextModel xml;
    HexDumpModel hex;
    ResourceFile shown;
};

} // namespace corvane
