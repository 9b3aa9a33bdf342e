/*
 * Shows one resource file at a time on one of three pages: XML text, picture or hex. Show reads
 * the file into shown, empties all three views, then fills the one that suits its kind and turns
 * to its page. The title, the description and the selected references are worked out from shown,
 * so it has to be set before them.
 */
#include "gui/ResourcePane.h"

#include <QtGui/QPixmap>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTableView>

namespace corvane {

ResourcePane::ResourcePane(Views views, QObject* parent)
    : QObject(parent)
    , views(views)
{
    views.xml->setModel(&xml);
    views.hex->setModel(&hex);
    views.hex->horizontalHeader()->setSectionResizeMode(HexDumpModel::OffsetColumn, QHeaderView::ResizeToContents);
    views.hex->horizontalHeader()->setSectionResizeMode(HexDumpModel::HexColumn, QHeaderView::ResizeToContents);
}

void ResourcePane::Show(const AppSession& app, const std::string& path)
{
    shown = ReadResourceFile(app, path);
    // All three are emptied, not just the one in use, so that nothing of the last file stays
    // behind on a hidden page.
    xml.Clear();
    hex.Clear();
    views.image->clear();
    switch (shown.kind) {
    case ResourceFile::Kind::Xml:
        xml.Show(shown.xml, app.resources());
        views.pages->setCurrentWidget(views.xml);
        views.xml->scrollToTop();
        break;
    case ResourceFile::Kind::Image:
        views.image->setPixmap(QPixmap::fromImage(shown.image));
        views.pages->setCurrentWidget(views.imageArea);
        break;
    case ResourceFile::Kind::Bytes:
    // An unreadable file has no bytes: the hex page is empty, and the note in the title says why.
    case ResourceFile::Kind::Unreadable:
        hex.Show(QByteArray::fromStdString(shown.bytes));
        views.pages->setCurrentWidget(views.hex);
        views.hex->scrollToTop();
        break;
    }
    views.title->setText(titleText());
}

void ResourcePane::Clear()
{
    shown = {};
    xml.Clear();
    hex.Clear();
    views.image->clear();
    views.title->clear();
}

// "res/layout/main.xml: compiled XML, 40 lines"; an image by its format and size;
// other bytes by how many there are, and how many of them show.
QString ResourcePane::titleText() const
{
    const QString path = QString::fromStdString(shown.path);
    // No path means that nothing is shown, as after Clear.
    if (path.isEmpty())
        return {};
    const QString described = Description();
    // One arg call with all the texts fills the places in a single pass, so a path that itself
    // holds %2 is left as it is.
    return shown.note.isEmpty() ? tr("%1: %2").arg(path, described)
                                : tr("%1: %2 (%3)").arg(path, described, shown.note);
}

QString ResourcePane::Description() const
{
    switch (shown.kind) {
    case ResourceFile::Kind::Xml:
        return tr("compiled XML, %1 lines").arg(shown.xml.lines.size());
    case ResourceFile::Kind::Image:
        return tr("%1 image, %2 x %3 pixels, %4")
            .arg(shown.format.toUpper())
            .arg(shown.image.width())
            .arg(shown.image.height())
            .arg(SizeText(shown.size));
    case ResourceFile::Kind::Bytes:
        // A file cut at the reading limit says so: 1 MiB read of 5 MiB gives "the first 1 MiB of 5
        // MiB".
        if (shown.bytes.size() < shown.size)
            return tr("the first %1 of %2").arg(SizeText(shown.bytes.size()), SizeText(shown.size));
        return SizeText(shown.size);
    case ResourceFile::Kind::Unreadable:
        return tr("not read");
    }
    return {};
}

void ResourcePane::SelectLine(int line)
{
    // A line the model has no index for leaves the selection and the scroll position alone.
    const QModelIndex index = xml.index(line);
    if (!index.isValid())
        return;
    views.xml->setCurrentIndex(index);
    // Making the line current may leave it at the view's edge, so it is centred afterwards.
    views.xml->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

std::vector<uint32_t> ResourcePane::SelectedReferences() const
{
    if (shown.kind != ResourceFile::Kind::Xml)
        return {};
    return xml.ReferencesAt(views.xml->currentIndex().row());
}

} // namespace corvane
