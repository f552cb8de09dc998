/*
 * Thins a route and turns it into a row of 32-byte records and back. pack and unpack must handle
 * the same fields in the same order and widths, or stored routes no longer read.
 */
#include "ArchiveRoutePoints.h"

#include <QtEndian>

#include <cstring>

namespace archive_route {

namespace {

// One fix: time (int64), latitude and longitude (double), offset and speed (float), little-endian.
constexpr int kFixBytes = 8 + 8 + 8 + 4 + 4;

// Bits must be an unsigned integer as wide as T. Copying through it lets the byte order of a
// double or float be set like an integer's; at moves on to the next field.
template <typename T, typename Bits>
void put(char *&at, T value)
{
    Bits bits;
    std::memcpy(&bits, &value, sizeof bits);
    qToLittleEndian(bits, at);
    at += sizeof bits;
}

template <typename T, typename Bits>
T get(const char *&at)
{
    const Bits bits = qFromLittleEndian<Bits>(at);
    at += sizeof bits;
    T value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace

// The step counts from the last fix kept: with 5000, times 0, 2000, 5000 and 7000 leave 0, 5000
// and 7000, the last one despite its shorter gap.
QVector<ArchiveFix> thinned(const QVector<ArchiveFix> &fixes, int64_t stepMs)
{
    QVector<ArchiveFix> kept;
    for (int i = 0; i < fixes.size(); ++i) {
        if (kept.isEmpty() || fixes[i].timeMs - kept.last().timeMs >= stepMs || i == fixes.size() - 1)
            kept.append(fixes[i]);
    }
    return kept;
}

QByteArray pack(const QVector<ArchiveFix> &fixes)
{
    QByteArray bytes(fixes.size() * kFixBytes, Qt::Uninitialized);
    char *at = bytes.data();
    for (const ArchiveFix &fix : fixes) {
        put<int64_t, quint64>(at, fix.timeMs);
        put<double, quint64>(at, fix.latitude);
        put<double, quint64>(at, fix.longitude);
        // Narrowed to float, so offset and speed may come back slightly rounded.
        put<float, quint32>(at, float(fix.offset));
        put<float, quint32>(at, float(fix.speedKmh));
    }
    return bytes;
}

QVector<ArchiveFix> unpack(const char *data, int size)
{
    QVector<ArchiveFix> fixes;
    // Only whole records are accepted: 64 bytes give two fixes, 70 give none.
    if (size <= 0 || size % kFixBytes != 0)
        return fixes;
    fixes.reserve(size / kFixBytes);
    const char *at = data;
    for (int i = 0; i < size / kFixBytes; ++i) {
        ArchiveFix fix;
        fix.timeMs = get<int64_t, quint64>(at);
        fix.latitude = get<double, quint64>(at);
        fix.longitude = get<double, quint64>(at);
        fix.offset = get<float, quint32>(at);
        fix.speedKmh = get<float, quint32>(at);
        fixes.append(fix);
    }
    return fixes;
}

}  // namespace archive_route
