/*
 * Appends big-endian fields to one buffer and patches box sizes afterwards. _open is a stack of
 * start offsets, which stay valid when the buffer reallocates.
 */
#include "MP4BoxWriter.h"

#include <QtEndian>

void MP4BoxWriter::open(const char (&type)[5])
{
    _open.push_back(_bytes.size());
    u32(0);
    _bytes.append(type, 4);
}

void MP4BoxWriter::openFull(const char (&type)[5], quint8 version, quint32 flags)
{
    open(type);
    u32((quint32(version) << 24) | (flags & 0xFFFFFF));
}

void MP4BoxWriter::close()
{
    if (_open.empty())
        return;
    const int start = _open.back();
    _open.pop_back();
    // The size includes the 8-byte header: a box with 4 bytes of payload gets 12.
    qToBigEndian(quint32(_bytes.size() - start), _bytes.data() + start);
}

void MP4BoxWriter::u16(quint16 value)
{
    char raw[2];
    qToBigEndian(value, raw);
    _bytes.append(raw, 2);
}

void MP4BoxWriter::u32(quint32 value)
{
    char raw[4];
    qToBigEndian(value, raw);
    _bytes.append(raw, 4);
}

void MP4BoxWriter::u64(quint64 value)
{
    char raw[8];
    qToBigEndian(value, raw);
    _bytes.append(raw, 8);
}
