/*
 * Tells what an app's file is from its leading bytes and fills one ResourceFile to match.
 * ReadResourceFile reads a bounded start of the entry, then tries it as compiled XML or as an
 * image. When that try fails, the reason goes into note and the start already read is kept as
 * plain bytes. Unreadable remains the kind only when not even the start could be read.
 */
#include "gui/ResourceFile.h"

#include <QtCore/QBuffer>
#include <QtGui/QImageReader>

#include <algorithm>
#include <cstdint>

namespace corvane {

namespace {

// A compiled XML file starts with its chunk header: type 0x0003, header size 8.
bool looksLikeCompiledXml(const std::string& start)
{
    // The length 4 is given because the literal holds zero bytes: without it the string would end
    // after the first byte.
    return start.size() >= 4 && start.compare(0, 4, std::string("\x03\x00\x08\x00", 4)) == 0;
}

// The image, when its header allows: its size is known before any pixel is read.
bool readImage(const AppSession& app, ResourceFile& file, const QByteArray& format)
{
    if (file.size > ResourceFile::kMostImageBytes) {
        file.note = QObject::tr("a %1 image, larger than the %2 read here").arg(
            QString::fromLatin1(format), SizeText(ResourceFile::kMostImageBytes));
        return false;
    }
    const Expected<EntryContents> contents = ReadArchiveEntry(app.file(), file.path, ResourceFile::kMostImageBytes);
    if (!contents) {
        file.note = QString::fromStdString(contents.error());
        return false;
    }
    // fromRawData copies nothing, so contents must stay alive until the reader is done with bytes.
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(contents->bytes().data),
                                               qsizetype(contents->bytes().size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    const QSize size = reader.size();
    // A size the reader cannot tell is -1 x -1 and passes here, which leaves the allocation limit
    // below as the bound. An image of 16384 x 2560 pixels is exactly at the pixel limit; one row
    // more is refused.
    if (size.width() > ResourceFile::kMostImageSide || size.height() > ResourceFile::kMostImageSide
        || qint64(size.width()) * size.height() > ResourceFile::kMostImagePixels) {
        file.note = QObject::tr("a %1 image of %2 x %3 pixels, more than is shown here")
                        .arg(QString::fromLatin1(format))
                        .arg(size.width())
                        .arg(size.height());
        return false;
    }
    // In MiB at four bytes a pixel: 160, and one to spare. Qt keeps this limit for the whole
    // process, so it holds for other readers too.
    reader.setAllocationLimit(int(ResourceFile::kMostImagePixels * 4 >> 20) + 1);
    file.image = reader.read();
    if (file.image.isNull()) {
        file.note = QObject::tr("a %1 image that cannot be read: %2").arg(QString::fromLatin1(format),
                                                                            reader.errorString());
        return false;
    }
    file.kind = ResourceFile::Kind::Image;
    file.format = QString::fromLatin1(format);
    return true;
}

} // namespace

QString SizeText(uint64_t bytes)
{
    if (bytes < 1024)
        return QObject::tr("%1 bytes").arg(bytes);
    static const char* const units[] = {"KiB", "MiB", "GiB", "TiB"};
    double value = double(bytes) / 1024;
    int unit = 0;
    // Stopping at index 3 keeps units in range, so larger sizes stay in TiB. 1536 bytes give 1.5
    // KiB, and 2048 give 2.0, shown as 2 KiB.
    for (; value >= 1024 && unit < 3; ++unit)
        value /= 1024;
    const QString number = QString::number(value, 'f', 1);
    return QStringLiteral("%1 %2").arg(number.endsWith(QLatin1String(".0")) ? number.chopped(2) : number,
                                       QLatin1String(units[unit]));
}

ResourceFile ReadResourceFile(const AppSession& app, const std::string& path)
{
    ResourceFile file;
    file.path = path;
    Expected<EntryStart> start = ReadEntryStart(app.file(), path, ResourceFile::kMostBytesShown);
    if (!start) {
        file.note = QString::fromStdString(start.error());
        return file;
    }
    file.size = start->size;
    if (looksLikeCompiledXml(start->bytes)) {
        Expected<DecodedXml> xml = ReadXmlFile(app.file(), app.resources(), path);
        if (xml) {
            file.kind = ResourceFile::Kind::Xml;
            file.xml = std::move(*xml);
            return file;
        }
        // The message names the file, which the window names already.
        const std::string prefix = path + ": ";
        file.note = QString::fromStdString(xml.error().rfind(prefix, 0) == 0 ? xml.error().substr(prefix.size())
                                                                              : xml.error());
    } else {
        QByteArray head = QByteArray::fromStdString(start->bytes);
        QBuffer buffer(&head);
        buffer.open(QIODevice::ReadOnly);
        const QByteArray format = QImageReader::imageFormat(&buffer);
        // A failed image has left its note and falls through to the bytes; a format Qt does not
        // know leaves no note.
        if (!format.isEmpty() && readImage(app, file, format))
            return file;
    }
    file.kind = ResourceFile::Kind::Bytes;
    file.bytes = std::move(start->bytes);
    return file;
}

} // namespace corvane
