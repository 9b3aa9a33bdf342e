// Zip archives for tests: building small ones, and finding and changing the
// records of real ones. Written apart from the program's own reader, so that
// the tests do not take its word for where things are.
#pragma once

#include "TestSupport.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QtEndian>

#include <zlib.h>

#include <string>
#include <vector>

namespace testsupport {

inline quint16 u16At(const QByteArray& bytes, qsizetype offset)
{
    return qFromLittleEndian<quint16>(bytes.constData() + offset);
}

inline QByteArray rawDeflate(const QByteArray& data)
{
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(qsizetype(deflateBound(&stream, uLong(data.size()))), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

// The lines of a gzipped text fixture, without empty ones.
inline std::vector<std::string> gzLines(const QString& path)
{
    std::vector<std::string> lines;
    gzFile file = gzopen(path.toLocal8Bit().constData(), "rb");
    if (!file)
        return lines;
    std::string text;
    char buffer[65536];
    for (int got; (got = gzread(file, buffer, sizeof buffer)) > 0;)
        text.append(buffer, size_t(got));
    gzclose(file);
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        if (end != at)
            lines.push_back(text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

inline quint32 crcOf(const QByteArray& data)
{
    return quint32(crc32(0, reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size())));
}

struct ZipItem {
    QByteArray name;
    QByteArray contents;
    bool deflated = true;
    quint16 method = 0xFFFF;         // as the records say; 0xFFFF: 8 when deflated, else 0
    QByteArray localName = {};       // the local header's name, when it differs
};

// An archive of the items, their local headers and data first, then the
// central directory and its end record.
inline QByteArray buildZip(const QList<ZipItem>& items)
{
    QByteArray out, central;
    const auto put16 = [](QByteArray& b, quint16 v) { b.append(char(v & 0xFF)).append(char(v >> 8)); };
    const auto put32 = [](QByteArray& b, quint32 v) {
        for (int i = 0; i < 4; ++i)
            b.append(char((v >> (8 * i)) & 0xFF));
    };
    for (const ZipItem& item : items) {
        const QByteArray data = item.deflated ? rawDeflate(item.contents) : item.contents;
        const quint16 method = item.method != 0xFFFF ? item.method : item.deflated ? 8 : 0;
        const quint32 crc = crcOf(item.contents);
        const quint32 at = quint32(out.size());
        const QByteArray localName = item.localName.isNull() ? item.name : item.localName;
        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, 0);
        put16(out, method);
        put32(out, 0);
        put32(out, crc);
        put32(out, quint32(data.size()));
        put32(out, quint32(item.contents.size()));
        put16(out, quint16(localName.size()));
        put16(out, 0);
        out += localName + data;

        put32(central, 0x02014b50);
        put16(central, 20);
        put16(central, 20);
        put16(central, 0);
        put16(central, method);
        put32(central, 0);
        put32(central, crc);
        put32(central, quint32(data.size()));
        put32(central, quint32(item.contents.size()));
        put16(central, quint16(item.name.size()));
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, 0);
        put32(central, at);
        central += item.name;
    }
    const quint32 centralAt = quint32(out.size());
    out += central;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, quint16(items.size()));
    put16(out, quint16(items.size()));
    put32(out, quint32(central.size()));
    put32(out, centralAt);
    put16(out, 0);
    return out;
}

// A central directory record of a real archive: where it stands and what it says.
struct CentralRecord {
    qsizetype at = 0;
    QByteArray name;
    quint32 localAt = 0;
};

inline qsizetype endRecordAt(const QByteArray& zip)
{
    for (qsizetype at = zip.size() - 22; at >= 0; --at) {
        if (u32At(zip, at) == 0x06054b50)
            return at;
    }
    return -1;
}

inline QList<CentralRecord> centralRecords(const QByteArray& zip)
{
    QList<CentralRecord> records;
    const qsizetype end = endRecordAt(zip);
    qsizetype at = qsizetype(u32At(zip, end + 16));
    for (int i = 0; i < u16At(zip, end + 10); ++i) {
        CentralRecord record;
        record.at = at;
        record.name = zip.mid(at + 46, u16At(zip, at + 28));
        record.localAt = u32At(zip, at + 42);
        records << record;
        at += 46 + u16At(zip, at + 28) + u16At(zip, at + 30) + u16At(zip, at + 32);
    }
    return records;
}

inline CentralRecord recordNamed(const QByteArray& zip, const QByteArray& name)
{
    for (const CentralRecord& record : centralRecords(zip)) {
        if (record.name == name)
            return record;
    }
    qFatal("no entry %s", name.constData());
}

// Central record field offsets.
enum CentralField : qsizetype { kFlags = 8, kMethod = 10, kCrc = 16, kCompressedSize = 20, kUncompressedSize = 24 };

} // namespace testsupport
