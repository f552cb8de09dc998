/*
 * Implements the bounds-checked read cursor. The reads that move the position go through take,
 * which tests the range first, so a failed read leaves the cursor where it was. skip may leave the
 * position outside the range, while window requires it inside.
 */
#include "IFBytesData.h"

#include <QTextCodec>

#include <cstring>
#include <limits>

namespace {

[[noreturn]] void throwOutOfRange(quint64 position, quint64 count, quint64 end)
{
    throw BytesOutOfRange(QString("read of %1 bytes at %2 passes the end at %3")
                              .arg(count).arg(position).arg(end).toStdString());
}

}  // namespace

IFBytesData::IFBytesData(const QByteArray &buffer)
    : _buffer(buffer), _end(quint64(buffer.size()))
{
}

void IFBytesData::getBytes(void *destination, quint64 start, quint64 count) const
{
    if (start > length() || count > length() - start)
        throwOutOfRange(start, count, length());
    if (count > 0)
        std::memcpy(destination, _buffer.constData() + start, count);
}

const char *IFBytesData::take(quint64 n)
{
    // skip may have put the position beyond the end, so that is tested before the subtraction,
    // which would wrap.
    if (_position > _end || n > _end - _position)
        throwOutOfRange(_position, n, _end);
    const char *p = _buffer.constData() + _position;
    _position += n;
    return p;
}

qint64 IFBytesData::getInt64()
{
    const auto *p = reinterpret_cast<const uchar *>(take(8));
    quint64 v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | p[i];
    return qint64(v);
}

qint32 IFBytesData::getInt32()
{
    const auto *p = reinterpret_cast<const uchar *>(take(4));
    return qint32((quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3]);
}

qint16 IFBytesData::getInt16()
{
    const auto *p = reinterpret_cast<const uchar *>(take(2));
    return qint16((p[0] << 8) | p[1]);
}

qint8 IFBytesData::getInt8()
{
    return qint8(*take(1));
}

std::optional<QString> IFBytesData::getString(quint64 n)
{
    const char *p = take(n);
    // The text ends at the first NUL, but all n bytes are consumed: abc and five NULs with n = 8
    // give abc and move by 8.
    const int textLength = int(qstrnlen(p, uint(n)));
    QTextCodec::ConverterState state;
    const QString text = QTextCodec::codecForName("UTF-8")->toUnicode(p, textLength, &state);
    // remainingChars counts a sequence cut off at the end of the text; it is refused like an
    // invalid one.
    if (state.invalidChars > 0 || state.remainingChars > 0)
        return std::nullopt;
    return text;
}

QByteArray IFBytesData::getBytes(quint64 n)
{
    // The size is cast to int below; testing before take keeps the position where it was.
    if (n > quint64(std::numeric_limits<int>::max()))
        throwOutOfRange(_position, n, _end);
    const char *p = take(n);
    return QByteArray(p, int(n));
}

void IFBytesData::skip(qint64 k)
{
    // Unsigned, so the position wraps round instead of overflowing; a read beyond the end fails.
    _position += quint64(k);
}

IFBytesData IFBytesData::window(quint64 count) const
{
    if (_position > _end || count > _end - _position)
        throwOutOfRange(_position, count, _end);
    IFBytesData inner(*this);
    // reset on the window returns to its first byte. The outer cursor does not move, so its owner
    // has to skip the window itself.
    inner._start = _position;
    inner._end = _position + count;
    return inner;
}
