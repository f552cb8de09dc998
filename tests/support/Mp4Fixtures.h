#pragma once

// Small MP4 files built in memory, box by box, for parser tests.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QtEndian>

#include <initializer_list>

namespace mp4fixture {

inline QByteArray be16(quint16 v)
{
    QByteArray b;
    b.append(char(v >> 8)).append(char(v));
    return b;
}

inline QByteArray be32(quint32 v)
{
    return be16(quint16(v >> 16)) + be16(quint16(v));
}

inline QByteArray be64(quint64 v)
{
    return be32(quint32(v >> 32)) + be32(quint32(v));
}

inline QByteArray box(const char *type, const QByteArray &payload = {})
{
    return be32(quint32(8 + payload.size())) + QByteArray(type, 4) + payload;
}

inline QByteArray box(const char *type, std::initializer_list<QByteArray> children)
{
    QByteArray payload;
    for (const QByteArray &child : children)
        payload += child;
    return box(type, payload);
}

// A box with a 64-bit large size (size field 1).
inline QByteArray largeBox(const char *type, const QByteArray &payload = {})
{
    return be32(1) + QByteArray(type, 4) + be64(quint64(16 + payload.size())) + payload;
}

inline QByteArray fullBox(const char *type, const QByteArray &payload, quint8 version = 0,
                          quint32 flags = 0)
{
    return box(type, be32((quint32(version) << 24) | flags) + payload);
}

inline QByteArray ftyp()
{
    return box("ftyp", QByteArray("isom") + be32(512) + QByteArray("isomavc1"));
}

inline QByteArray mdat(int payloadSize)
{
    return box("mdat", QByteArray(payloadSize, '\x55'));
}

inline QByteArray mdhd(quint32 timeScale)
{
    return fullBox("mdhd", be32(0) + be32(0) + be32(timeScale) + be32(0) + be16(0x55c4) + be16(0));
}

inline QByteArray hdlr(const char *handler, const QByteArray &name = QByteArray("Handler\0", 8))
{
    return fullBox("hdlr", be32(0) + QByteArray(handler, 4) + QByteArray(12, '\0') + name);
}

inline QByteArray table32(const char *type, std::initializer_list<quint32> values)
{
    QByteArray payload = be32(quint32(values.size()));
    for (quint32 v : values)
        payload += be32(v);
    return fullBox(type, payload);
}

inline QByteArray stco(std::initializer_list<quint32> offsets) { return table32("stco", offsets); }
inline QByteArray stss(std::initializer_list<quint32> samples) { return table32("stss", samples); }

inline QByteArray stsz(std::initializer_list<quint32> sizes)
{
    QByteArray payload = be32(0) + be32(quint32(sizes.size()));
    for (quint32 v : sizes)
        payload += be32(v);
    return fullBox("stsz", payload);
}

// Pairs of (count, duration) for stts, (count, offset) for ctts.
inline QByteArray pairTable(const char *type, std::initializer_list<QPair<quint32, quint32>> runs)
{
    QByteArray payload = be32(quint32(runs.size()));
    for (const auto &run : runs)
        payload += be32(run.first) + be32(run.second);
    return fullBox(type, payload);
}

inline QByteArray stts(std::initializer_list<QPair<quint32, quint32>> runs) { return pairTable("stts", runs); }
inline QByteArray ctts(std::initializer_list<QPair<quint32, quint32>> runs) { return pairTable("ctts", runs); }

struct StscRun {
    quint32 firstChunk;
    quint32 samplesPerChunk;
};

inline QByteArray stsc(std::initializer_list<StscRun> runs)
{
    QByteArray payload = be32(quint32(runs.size()));
    for (const StscRun &run : runs)
        payload += be32(run.firstChunk) + be32(run.samplesPerChunk) + be32(1);
    return fullBox("stsc", payload);
}

// A track: mdia with mdhd, hdlr and a minf holding vmhd (video) or smhd (audio) and the stbl.
inline QByteArray trak(const char *handler, quint32 timeScale, const QByteArray &stblChildren)
{
    const bool video = QByteArray(handler) == "vide";
    const QByteArray mediaHeader = video ? fullBox("vmhd", QByteArray(8, '\0'))
                                         : fullBox("smhd", QByteArray(4, '\0'));
    return box("trak", {box("mdia", {mdhd(timeScale), hdlr(handler),
                                     box("minf", {mediaHeader, box("stbl", stblChildren)})})});
}

// The camera's vendor box: a text record, a byte record, the children, then zero padding.
inline QByteArray udat(const QByteArray &children, int padding = 0,
                       const QByteArray &text = "camera", const QByteArray &bytes = "cfg")
{
    return box("udat", be32(quint32(4 + text.size())) + text + be32(quint32(4 + bytes.size()))
                           + bytes + children + QByteArray(padding, '\0'));
}

// An empty sample description (no entries).
inline QByteArray stsd0()
{
    return fullBox("stsd", be32(0));
}

inline QByteArray fwvr(const QByteArray &version = "FW1.0")
{
    return box("FWVR", version.leftJustified(32, '\0', true));
}

// A recording as the camera leaves it when the power goes: the boxes before its moov, cut to two
// thirds (inside its media data), and no moov.
inline QByteArray cutOffByPowerLoss(const QByteArray &data)
{
    qint64 at = 0;
    while (data.size() - at >= 8) {
        const qint64 size = qFromBigEndian<quint32>(data.constData() + at);
        if (data.mid(int(at) + 4, 4) == "moov" || size < 8)
            break;
        at += size;
    }
    return data.left(int(at * 2 / 3));
}

}  // namespace mp4fixture
