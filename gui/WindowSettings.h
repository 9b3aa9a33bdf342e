// What the window remembers between runs: recent files, the open dialog's
// folder, the zoom, the tree's mode, the window's geometry and its splitters;
// and where apps' listings are cached, and how much the cache may take.
// A thin typed face of QSettings, so that the keys are spelled in one place
// and tests can point it at a file of their own.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QSettings>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <memory>

namespace corvane {

class WindowSettings {
public:
    static constexpr int kMostRecentFiles = 10;

    // The user's settings of this program.
    WindowSettings();
    // Settings kept in the ini file at path, for tests and tools.
    explicit WindowSettings(const QString& path);

    // Newest first, without repeats.
    QStringList recentFiles() const;
    void AddRecentFile(const QString& path);
    void RemoveRecentFile(const QString& path);

    QString lastFolder() const;
    void setLastFolder(const QString& folder);

    // Font steps away from the default size: 0 is the default.
    int zoom() const;
    void setZoom(int steps);

    bool packageTree() const;
    void setPackageTree(bool packages);
    // The folder apps' listings are kept in between runs ("cache/folder";
    // empty: none kept), and the most it may take ("cache/boundMiB").
    QString cacheFolder() const;
    uint64_t cacheBound() const;

    // Whether the bytecode pane is shown beside the listing.
    bool bytecodePane() const;
    void setBytecodePane(bool shown);
    // Whether the listing shows method bodies structured.
    bool structuredCode() const;
    void setStructuredCode(bool structured);

    // Empty when nothing was stored: the window keeps its first size.
    QByteArray windowGeometry() const;
    void setWindowGeometry(const QByteArray& geometry);
    QByteArray splitterState(const QString& splitter) const;
    void setSplitterState(const QString& splitter, const QByteArray& state);

private:
    std::unique_ptr<QSettings> settings;
};

} // namespace corvane
