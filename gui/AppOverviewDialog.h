// Show > App overview: what the open app is, in tabs (manifest, the
// manifest as XML, signers, contents, code weight), shown by itself after an
// app opens. A component or the application class leads to its class's
// listing; a package, in the table or the chart, to its folder in the tree.
#pragma once

#include "apk/AppOverview.h"
#include "gui/OverviewModels.h"

#include <QtWidgets/QDialog>

#include <memory>

class QPlainTextEdit;
class QStandardItemModel;
class QTabWidget;
class QTreeView;

namespace corvane {

class WeightChart;

class AppOverviewDialog : public QDialog {
    Q_OBJECT

public:
    explicit AppOverviewDialog(QWidget* parent);
    ~AppOverviewDialog() override;

    // Shows overview, replacing what was shown; title names the app.
    void Fill(const AppOverview& overview, const QString& title, const GivenClassName& given = {});

    const QStandardItemModel& manifest() const { return *manifestModel; }
    const QStandardItemModel& codeWeight() const { return *weightModel; }
    const WeightChart& chart() const { return *weightChart; }

signals:
    // A component's class, by its DEX descriptor ("Lcom/x/Y;").
    void ClassChosen(const QByteArray& descriptor);
    void PackageChosen(const QString& package);

private:
    QTreeView* AddTree(const QString& tab, const char* objectName);

    QTabWidget* tabs;
    QTreeView* manifestView;
    QPlainTextEdit* xmlView;
    QTreeView* signersView;
    QTreeView* contentsView;
    QTreeView* weightView;
    WeightChart* weightChart;
    std::unique_ptr<QStandardItemModel> manifestModel;
    std::unique_ptr<QStandardItemModel> signersModel;
    std::unique_ptr<QStandardItemModel> contentsModel;
    std::unique_ptr<QStandardItemModel> weightModel;
};

} // namespace corvane
