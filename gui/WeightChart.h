// The packages that weigh most, as horizontal bars of their share of the
// DEX bytes; a click on a bar asks to open that package.
#pragma once

#include "apk/AppOverview.h"

#include <QtWidgets/QWidget>

#include <vector>

namespace corvane {

class WeightChart : public QWidget {
    Q_OBJECT

public:
    static constexpr int kBars = 12;

    explicit WeightChart(QWidget* parent = nullptr);

    void SetOverview(const AppOverview& overview);
    struct Bar {
        QString package;   // "" for classes outside any package
        double share = 0;  // of all DEX bytes, 0 to 1
    };
    // The heaviest packages, heaviest first.
    const std::vector<Bar>& bars() const { return shown; }
    // The bar at point; -1 between bars.
    int BarAt(const QPoint& point) const;

signals:
    void PackageChosen(const QString& package);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QRect BarRow(int bar) const;

    std::vector<Bar> shown;
};

} // namespace corvane
