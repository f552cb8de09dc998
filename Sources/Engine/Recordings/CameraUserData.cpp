#include "CameraUserData.h"

#include "MP4BoxWriter.h"
#include "MP4Reader.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>

namespace {

constexpr quint32 kGpsr = 0x47505352;  // "GPSR"
constexpr quint32 kSens = 0x53454E53;  // "SENS"
constexpr qint64 kMaxBox = qint64(64) << 20;

quint32 bigEndian32(const QByteArray &bytes, qint64 at)
{
    return qFromBigEndian<quint32>(bytes.constData() + at);
}

// A record that counts its own 4-byte length field, as the udat box's text and byte records do.
std::optional<QByteArray> takeRecord(const QByteArray &box, qint64 &at)
{
    if (box.size() - at < 4)
        return std::nullopt;
    const qint64 length = bigEndian32(box, at);
    if (length < 4 || length > box.size() - at)
        return std::nullopt;
    const QByteArray record = box.mid(at, length);
    at += length;
    return record;
}

bool isFixSentence(const QByteArray &sentence)
{
    return sentence.startsWith("$GPRMC") || sentence.startsWith("$GNRMC");
}

// GPS records: index and size as little-endian 32-bit words, then the sentence. A fix is an RMC
// record and the records after it up to the next; records before the first RMC go with the first
// fix. A record cut short by the end of the box is left out, as the reader leaves it.
QList<QByteArray> fixesOf(const QByteArray &payload)
{
    QList<QByteArray> fixes;
    QByteArray leading;
    for (qint64 at = 0; payload.size() - at >= 8;) {
        const qint64 size = qFromLittleEndian<quint32>(payload.constData() + at + 4);
        if (size > payload.size() - at - 8)
            break;
        const QByteArray record = payload.mid(at, 8 + size);
        at += 8 + size;
        if (isFixSentence(record.mid(8))) {
            fixes.append(leading + record);
            leading.clear();
        } else if (fixes.isEmpty()) {
            leading += record;
        } else {
            fixes.last() += record;
        }
    }
    return fixes;
}

// The samples of n that stand for some of [from, to) of length.
std::pair<qint64, qint64> slotsOverlapping(qint64 n, qint64 from, qint64 to, qint64 length)
{
    if (n <= 0 || length <= 0 || to <= from)
        return {0, 0};
    // n * time fits 64 bits for any real recording; the wide product keeps a damaged one from wrapping.
    const auto floorDiv = [](__int128 a, __int128 b) { return qint64(a >= 0 ? a / b : -((-a + b - 1) / b)); };
    const qint64 first = std::clamp<qint64>(floorDiv(__int128(n) * from, length), 0, n);
    const qint64 end = std::clamp<qint64>(-floorDiv(-__int128(n) * to, length), 0, n);
    return {first, std::max(first, end)};
}

}  // namespace

std::optional<CameraUserData> CameraUserData::read(const QString &path)
{
    MP4Reader reader;
    if (reader.readFile(path) != 0 || reader.udatOffset <= 0)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(reader.udatOffset))
        return std::nullopt;
    const QByteArray header = file.read(8);
    if (header.size() != 8)
        return std::nullopt;
    const qint64 size = bigEndian32(header, 0);
    if (size < 8 || size > kMaxBox)
        return std::nullopt;
    return parse(header + file.read(size - 8));
}

std::optional<CameraUserData> CameraUserData::parse(const QByteArray &box)
{
    if (box.size() < 8 || bigEndian32(box, 0) != quint32(box.size()) || box.mid(4, 4) != "udat")
        return std::nullopt;
    CameraUserData data;
    qint64 at = 8;
    const auto text = takeRecord(box, at);
    const auto bytes = text ? takeRecord(box, at) : std::nullopt;
    if (!bytes)
        return std::nullopt;
    data._textRecord = *text;
    data._byteRecord = *bytes;
    // The camera pads the box with zero bytes: the first zero size ends the list, as does a box
    // that does not fit what is left.
    while (box.size() - at >= 8) {
        const qint64 size = bigEndian32(box, at);
        if (size < 8 || size > box.size() - at)
            break;
        Child child{bigEndian32(box, at + 4), {}};
        const QByteArray payload = box.mid(at + 8, size - 8);
        at += size;
        if (child.type == kGpsr && !data._hasGps) {
            data._hasGps = true;
            data._fixes = fixesOf(payload);
        } else if (child.type == kSens && !data._hasGSensor) {
            data._hasGSensor = true;
            data._gsensor = payload.left(payload.size() - payload.size() % kGSensorRecordSize);
        } else {
            child.payload = payload;
        }
        data._children.push_back(std::move(child));
    }
    return data;
}

CameraUserData CameraUserData::span(qint64 from, qint64 to, qint64 length) const
{
    CameraUserData kept = *this;
    const auto [firstFix, endFix] = slotsOverlapping(_fixes.size(), from, to, length);
    kept._fixes = _fixes.mid(int(firstFix), int(endFix - firstFix));
    const auto [firstSample, endSample] = slotsOverlapping(gsensorCount(), from, to, length);
    kept._gsensor = _gsensor.mid(int(firstSample * kGSensorRecordSize), int((endSample - firstSample) * kGSensorRecordSize));
    return kept;
}

void CameraUserData::append(const CameraUserData &next)
{
    _fixes += next._fixes;
    _gsensor += next._gsensor;
    if (next._hasGps && !_hasGps) {
        _hasGps = true;
        _children.push_back({kGpsr, {}});
    }
    if (next._hasGSensor && !_hasGSensor) {
        _hasGSensor = true;
        _children.push_back({kSens, {}});
    }
}

QByteArray CameraUserData::box() const
{
    MP4BoxWriter writer;
    writer.open("udat");
    writer.bytes(_textRecord);
    writer.bytes(_byteRecord);
    for (const Child &child : _children) {
        QByteArray payload = child.payload;
        if (child.type == kGpsr) {
            payload = _fixes.join();
            quint32 index = 0;
            for (qint64 at = 0; at + 8 <= payload.size(); at += 8 + qFromLittleEndian<quint32>(payload.constData() + at + 4))
                qToLittleEndian(index++, payload.data() + at);
        } else if (child.type == kSens) {
            payload = _gsensor;
        }
        writer.u32(quint32(8 + payload.size()));
        writer.u32(child.type);
        writer.bytes(payload);
    }
    writer.close();
    return writer.data();
}
