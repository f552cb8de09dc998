/*
 * Parses a box header from memory or from a device. The device overload works out how many bytes
 * the header needs, fetches them and leaves all validation to the memory overload.
 */
#include "MP4BoxHeader.h"

#include "MP4Atom.h"

#include <QIODevice>
#include <QtEndian>

#include <algorithm>

std::optional<MP4BoxHeader> MP4BoxHeader::read(const char *bytes, qint64 count, qint64 enclosing)
{
    if (count < 8)
        return std::nullopt;
    const auto *raw = reinterpret_cast<const uchar *>(bytes);
    MP4BoxHeader header;
    header.size = qFromBigEndian<quint32>(raw);
    header.type = qFromBigEndian<quint32>(raw + 4);
    header.length = 8;
    if (header.size == 1) {
        if (count < 16)
            return std::nullopt;
        header.size = qFromBigEndian<qint64>(raw + 8);
        header.length = 16;
    } else if (header.size == 0) {
        header.size = enclosing;
    }
    if (header.type == fourCC("uuid")) {
        header.length += 16;
        if (count < header.length)
            return std::nullopt;
    }
    // Also rejects a 64-bit size with its top bit set, which reads as negative.
    if (header.size < header.length)
        return std::nullopt;
    return header;
}

std::optional<MP4BoxHeader> MP4BoxHeader::read(QIODevice &device, qint64 start, qint64 enclosing)
{
    if (enclosing < 8 || !device.seek(start))
        return std::nullopt;
    QByteArray bytes = device.read(8);
    if (bytes.size() < 8)
        return std::nullopt;
    const auto *raw = reinterpret_cast<const uchar *>(bytes.constData());
    const qint64 length = (qFromBigEndian<quint32>(raw) == 1 ? 16 : 8)
        + (qFromBigEndian<quint32>(raw + 4) == quint32(fourCC("uuid")) ? 16 : 0);
    // Capped so the read stays inside the enclosing range: a uuid header needs 24 bytes, but with
    // 20 left only 12 more are read, and the other overload then returns none.
    if (length > 8)
        bytes += device.read(std::min(length, enclosing) - 8);
    return read(bytes.constData(), bytes.size(), enclosing);
}
