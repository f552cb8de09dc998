#pragma once

// Recordings with the camera's telemetry, built in memory for the extraction tests.

#include "Mp4Fixtures.h"
#include "RecFileManager.h"

#include <QFile>
#include <QStringList>
#include <QtEndian>

#include <bit>
#include <vector>

#include <ostream>

// Readable QString values in test failures.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace telemetryfixture {

inline QByteArray le32(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

// A $-sentence with its checksum and line end, as a receiver writes it.
inline QByteArray nmea(const QByteArray &body)
{
    quint8 checksum = 0;
    for (char c : body)
        checksum ^= quint8(c);
    return "$" + body + "*" + QByteArray::number(checksum, 16).rightJustified(2, '0').toUpper() + "\r\n";
}

// GPS records: index, size, then the sentence padded with zeros to the slot (0: no padding).
inline QByteArray gpsRecords(const QList<QByteArray> &sentences, int slot = 96)
{
    QByteArray payload;
    quint32 index = 0;
    for (const QByteArray &sentence : sentences) {
        const QByteArray text = slot > 0 ? sentence.leftJustified(slot, '\0') : sentence;
        payload += le32(index++) + le32(quint32(text.size())) + text;
    }
    return payload;
}

inline QByteArray gsensorRecord(float x, float y, float z)
{
    return le32(std::bit_cast<quint32>(x)) + le32(std::bit_cast<quint32>(y)) + le32(std::bit_cast<quint32>(z))
        + QByteArray(12, '\0');
}

inline QByteArray vendorBox(const QByteArray &gpsr, const QByteArray &sens)
{
    using namespace mp4fixture;
    return udat(fwvr() + box("GPSR", gpsr) + box("SENS", sens), 64);
}

// ftyp, mdat, a small moov and the vendor box, in the order the camera writes them.
inline QByteArray recording(const QByteArray &gpsr, const QByteArray &sens, int mdatSize = 4096)
{
    using namespace mp4fixture;
    const QByteArray moov = box("moov", {fullBox("mvhd", QByteArray(96, '\0')),
                                         trak("vide", 30000, stsz({10, 20}) + stco({48}))});
    return ftyp() + mdat(mdatSize) + moov + vendorBox(gpsr, sens);
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Everything the manager holds, as text, so two extractions can be compared whole.
inline QStringList describe(const RecFileManager &manager)
{
    QStringList lines;
    if (const auto &gsensor = manager.getUserData_GSensor()) {
        for (const UserDataPtr &s : *gsensor)
            lines << QString::asprintf("G %.9g %.9g %.9g", s->gsensorX, s->gsensorY, s->gsensorZ);
    }
    if (const auto &gps = manager.getUserData_GPSA()) {
        for (const UserDataPtr &f : *gps) {
            QString key;
            if (const auto &dic = manager.getUserData_GPS()) {
                for (auto it = dic->constBegin(); it != dic->constEnd(); ++it) {
                    if (it.value() == f)
                        key = it.key().toString(Qt::ISODate);
                }
            }
            lines << QString::asprintf("P %s %.17g %s %.17g %s %.17g %.17g ", qUtf8Printable(f->gpsValid()),
                                       f->gpsLatitude, qUtf8Printable(f->gpsLatDir()), f->gpsLongitude,
                                       qUtf8Printable(f->gpsLonDir()), f->gpsSpeed, f->gpsAltitude)
                    + key;
        }
    }
    return lines;
}

}  // namespace telemetryfixture
