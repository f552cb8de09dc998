#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Big-endian helpers on plain byte buffers.
//
// The reading half mirrors IFBytesData's reads but keeps one position for the whole process,
// shared by every buffer; it serves one reader at a time. Reads past the end throw
// BytesOutOfRange before the position moves.
//
// The writing half appends big-endian integers to a growable buffer.
namespace Bytes {

qint64 getInt64(const QByteArray &buffer);
qint32 getInt32(const QByteArray &buffer);
qint16 getInt16(const QByteArray &buffer);
qint8 getInt8(const QByteArray &buffer);
std::optional<QString> getString(const QByteArray &buffer, qint32 count);
QByteArray getBytes(const QByteArray &buffer, qint32 count);
void skip(qint32 count);
void resetPosition();
qint32 position();

void putInt8(QByteArray &buffer, quint8 value);
void putInt16(QByteArray &buffer, qint16 value);
void putInt24(QByteArray &buffer, qint32 value);
void putInt32(QByteArray &buffer, qint32 value);
void putInt64(QByteArray &buffer, qint64 value);

}  // namespace Bytes
