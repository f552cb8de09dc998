/*
 * Reads and writes big-endian values on plain byte arrays. Each read builds a fresh IFBytesData
 * cursor at the shared position, reads through it and stores where it ended, so reading another
 * buffer from its start needs resetPosition first. The writers keep no state and only append.
 */
#include "Bytes.h"

#include "IFBytesData.h"

#include <atomic>

namespace Bytes {

namespace {

// Atomic only so that concurrent misuse is not undefined behaviour; the position is still shared.
std::atomic<qint32> sharedPosition{0};

// A cursor over the buffer at the shared position; its reads throw before anything moves.
IFBytesData cursorAtPosition(const QByteArray &buffer)
{
    IFBytesData cursor(buffer);
    cursor.skip(sharedPosition.load());
    return cursor;
}

// The position is stored only after read returns, so a read that throws leaves it unchanged.
template<typename Read>
auto readAndAdvance(const QByteArray &buffer, Read read)
{
    IFBytesData cursor = cursorAtPosition(buffer);
    auto value = read(cursor);
    sharedPosition.store(qint32(cursor.position()));
    return value;
}

}  // namespace

qint64 getInt64(const QByteArray &buffer)
{
    return readAndAdvance(buffer, [](IFBytesData &c) { return c.getInt64(); });
}

qint32 getInt32(const QByteArray &buffer)
{
    return readAndAdvance(buffer, [](IFBytesData &c) { return c.getInt32(); });
}

qint16 getInt16(const QByteArray &buffer)
{
    return readAndAdvance(buffer, [](IFBytesData &c) { return c.getInt16(); });
}

qint8 getInt8(const QByteArray &buffer)
{
    return readAndAdvance(buffer, [](IFBytesData &c) { return c.getInt8(); });
}

// Text that is not valid UTF-8 gives none, yet the position still moves by count, because the
// cursor takes the bytes before decoding them.
std::optional<QString> getString(const QByteArray &buffer, qint32 count)
{
    if (count < 0)
        throw BytesOutOfRange("negative byte count");
    return readAndAdvance(buffer, [count](IFBytesData &c) { return c.getString(quint64(count)); });
}

QByteArray getBytes(const QByteArray &buffer, qint32 count)
{
    if (count < 0)
        throw BytesOutOfRange("negative byte count");
    return readAndAdvance(buffer, [count](IFBytesData &c) { return c.getBytes(quint64(count)); });
}

// There is no buffer here to check against: a position below zero or past the end shows only when
// the next read throws.
void skip(qint32 count)
{
    sharedPosition.fetch_add(count);
}

void resetPosition()
{
    sharedPosition.store(0);
}

qint32 position()
{
    return sharedPosition.load();
}

void putInt8(QByteArray &buffer, quint8 value)
{
    buffer.append(char(value));
}

void putInt16(QByteArray &buffer, qint16 value)
{
    buffer.append(char((quint16(value) >> 8) & 0xFF));
    buffer.append(char(quint16(value) & 0xFF));
}

// Bits above the low 24 are dropped: 0x123456 goes out as 12 34 56.
void putInt24(QByteArray &buffer, qint32 value)
{
    putInt8(buffer, quint8((value >> 16) & 0xFF));
    putInt16(buffer, qint16(value & 0xFFFF));
}

void putInt32(QByteArray &buffer, qint32 value)
{
    const quint32 v = quint32(value);
    for (int shift = 24; shift >= 0; shift -= 8)
        buffer.append(char((v >> shift) & 0xFF));
}

void putInt64(QByteArray &buffer, qint64 value)
{
    putInt32(buffer, qint32(quint64(value) >> 32));
    putInt32(buffer, qint32(quint64(value) & 0xFFFFFFFF));
}

}  // namespace Bytes
