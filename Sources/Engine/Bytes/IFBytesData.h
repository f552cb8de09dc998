#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <stdexcept>

// Thrown by every read that would pass the end of the readable range. It is the one exception that
// leaves the parsers: whoever starts a telemetry extraction catches it and keeps what was parsed.
class BytesOutOfRange : public std::out_of_range
{
public:
    using std::out_of_range::out_of_range;
};

// A read cursor over an immutable byte buffer. Integers are big-endian. A read that would pass the
// end throws BytesOutOfRange before the position moves.
//
// A cursor may be limited to a window of its buffer (see window()): positions stay offsets into
// the whole buffer, but nothing beyond the window's end can be read. The box parser hands each box
// reader such a window, so no reader can consume bytes that belong to the next box.
class IFBytesData
{
public:
    explicit IFBytesData(const QByteArray &buffer = {});
    static IFBytesData dataWithNSData(const QByteArray &buffer) { return IFBytesData(buffer); }

    const char *bytes() const { return _buffer.constData(); }
    quint64 length() const { return quint64(_buffer.size()); }
    const QByteArray &buffer() const { return _buffer; }

    // Copies [start, start + count) of the buffer to destination; the position does not move.
    void getBytes(void *destination, quint64 start, quint64 count) const;

    qint64 getInt64();
    qint32 getInt32();
    qint16 getInt16();
    qint8 getInt8();
    // The n bytes as a NUL-terminated UTF-8 text; none when that text is not valid UTF-8.
    std::optional<QString> getString(quint64 n);
    QByteArray getBytes(quint64 n);

    // Moves by k bytes, backwards when negative; never fails, a later read does.
    void skip(qint64 k);
    void reset() { _position = _start; }
    quint64 position() const { return _position; }

    // End of the readable range: the buffer's length, or the window's end.
    quint64 end() const { return _end; }
    quint64 remaining() const { return _position < _end ? _end - _position : 0; }

    // A cursor at the current position that can read at most count bytes. Throws BytesOutOfRange
    // when fewer than count bytes remain.
    IFBytesData window(quint64 count) const;

private:
    const char *take(quint64 n);

    QByteArray _buffer;
    quint64 _start = 0;
    quint64 _end = 0;
    quint64 _position = 0;
};
