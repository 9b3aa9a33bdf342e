// One of an app's resource files as the window shows it, told apart by its
// bytes, not its name: a compiled XML file as text with its references
// named; an image that Qt's readers take (PNG, JPEG, GIF, WebP with the
// image formats plugins) as a picture, up to a size; anything else as its
// first bytes, for a hex view. Every read is bounded: a hostile entry that
// inflates without end, or an image that claims a huge size, is shown by
// its first bytes with a message that says why.
#pragma once

#include "apk/AppResources.h"
#include "session/AppSession.h"

#include <QtCore/QString>
#include <QtGui/QImage>

#include <cstdint>
#include <string>

namespace corvane {

struct ResourceFile {
    enum class Kind { Xml, Image, Bytes, Unreadable };
    Kind kind = Kind::Unreadable;
    std::string path;
    DecodedXml xml;           // Kind::Xml
    QImage image;             // Kind::Image
    QString format;           // of an image: "png", "jpeg", "webp" ...
    std::string bytes;        // Kind::Bytes: the first bytes
    uint64_t size = 0;        // the whole file's size, as the archive gives it
    QString note;             // why the file shows as it does, when it is not what it seems

    // The most bytes shown in hex, and the largest image read.
    static constexpr size_t kMostBytesShown = size_t(1) << 20;
    static constexpr uint64_t kMostImageBytes = uint64_t(32) << 20;
    static constexpr int kMostImageSide = 16384;
    static constexpr qint64 kMostImagePixels = qint64(40) << 20;
};

ResourceFile ReadResourceFile(const AppSession& app, const std::string& path);

// "681 bytes", "1.5 KiB", "40 MiB".
QString SizeText(uint64_t bytes);

} // namespace corvane
