// Telemetry extraction must not grow with the size of the media data: extraction from a 2 GB
// recording (a sparse file) against a 20 MB one with the same moov and udat boxes, and a plain
// read of the whole 2 GB file for scale.

#include "MP4Atom.h"
#include "MP4Reader.h"
#include "RecFileManager.h"

#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QtEndian>

#include <benchmark/benchmark.h>

#include <bit>
#include <cmath>

namespace {

// Also the number of fixes extract() expects, as vendorBox() writes one RMC and GGA pair for each
// second.
constexpr int kSeconds = 60;
constexpr int kFramesPerSecond = 30;
// A 1024-sample frame at 48000 Hz gives 46.9 frames a second, rounded up here.
constexpr int kAudioFramesPerSecond = 47;

QByteArray be32(quint32 v)
{
    QByteArray b(4, '\0');
    qToBigEndian(v, b.data());
    return b;
}

// The records inside the vendor box are little-endian, unlike the box headers around them.
QByteArray le32(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

// The size counts its own 8-byte header, so a 12-byte payload gives 20. The type must have four
// characters.
QByteArray box(const char *type, const QByteArray &payload)
{
    return be32(quint32(8 + payload.size())) + QByteArray(type, 4) + payload;
}

// The extra four zero bytes are the version and flags.
QByteArray fullBox(const char *type, const QByteArray &payload)
{
    return box(type, be32(0) + payload);
}

// The entries count up from the given value: count 3 and value 1 give 1, 2, 3.
QByteArray table(const char *type, int count, quint32 value)
{
    QByteArray payload = be32(quint32(count));
    for (int i = 0; i < count; ++i)
        payload += be32(value + quint32(i));
    return fullBox(type, payload);
}

// Builds a track whose sample tables have realistic lengths but filler contents: the chunk offsets
// just rise by one from 4096 and point at no real samples. With one sample per chunk, stco needs
// as many entries as stsz.
QByteArray track(const char *handler, int samples, quint32 timeScale)
{
    const bool video = QByteArray(handler) == "vide";
    // stsz has a fixed-size field before its count, which table() doesn't write. So the table is
    // built as a box and mid(16) cuts off its size, type, version and count, leaving the bare
    // entries. A video step of 1000 at time scale 30000 is 30 pictures a second.
    const QByteArray stbl = box("stbl", fullBox("stts", be32(1) + be32(quint32(samples)) + be32(video ? 1000 : 1024))
                                            + fullBox("stsc", be32(1) + be32(1) + be32(1) + be32(1))
                                            + fullBox("stsz", be32(0) + be32(quint32(samples))
                                                                  + table("stsz", samples, 20000).mid(16))
                                            + table("stco", samples, 4096)
                                            + (video ? table("stss", samples / kFramesPerSecond, 1) : QByteArray()));
    const QByteArray header = video ? fullBox("vmhd", QByteArray(8, '\0')) : fullBox("smhd", QByteArray(4, '\0'));
    const QByteArray mdhd = fullBox("mdhd", be32(0) + be32(0) + be32(timeScale) + be32(0) + be32(0));
    const QByteArray hdlr = fullBox("hdlr", be32(0) + QByteArray(handler, 4) + QByteArray(12, '\0') + "Handler" + '\0');
    return box("trak", box("mdia", mdhd + hdlr + box("minf", header + stbl)));
}

// The checksum is the XOR of the bytes between $ and *, as two upper-case hex digits. For the body
// "AB", 0x41 ^ 0x42 is 3, padded to give "$AB*03".
QByteArray nmea(const QByteArray &body)
{
    quint8 checksum = 0;
    for (char c : body)
        checksum ^= quint8(c);
    return "$" + body + "*" + QByteArray::number(checksum, 16).rightJustified(2, '0').toUpper() + "\r\n";
}

// A minute of telemetry as the camera writes it: an RMC and a GGA sentence a second, ten
// G-sensor records a second.
QByteArray vendorBox()
{
    QByteArray gpsr;
    // Counts sentences, not seconds, so it runs from 0 to 119.
    quint32 index = 0;
    for (int s = 0; s < kSeconds; ++s) {
        const QByteArray hms = QString::asprintf("09%02d%02d.00", 5 + s / 60, s % 60).toLatin1();
        // Each second moves the latitude by 0.0001 minutes, so no two fixes are equal.
        const QByteArray lat = QString::asprintf("4724.%04d", 3420 + s).toLatin1();
        for (const QByteArray &sentence :
             {nmea("GPRMC," + hms + ",A," + lat + ",N,12215.1440,W,22.50,90.00,010318,,,A"),
              nmea("GPGGA," + hms + "," + lat + ",N,12215.1440,W,1,09,0.9,52.0,M,-18.5,M,,")})
            gpsr += le32(index++) + le32(96) + sentence.leftJustified(96, '\0');
    }
    QByteArray sens;
    // Each record is 24 bytes: three floats stored as their little-endian bit patterns, then 12
    // zero bytes.
    for (int i = 0; i < kSeconds * 10; ++i) {
        for (float v : {0.01f * float(i % 7), 0.2f, 0.98f})
            sens += le32(std::bit_cast<quint32>(v));
        sens += QByteArray(12, '\0');
    }
    const QByteArray children = box("FWVR", QByteArray("FW1.0").leftJustified(32, '\0')) + box("GPSR", gpsr)
        + box("SENS", sens);
    // Each length before a text includes its own four bytes: 4 + 6 for "camera", 4 + 3 for "cfg".
    // The child boxes follow directly.
    return box("udat", be32(10) + "camera" + be32(7) + "cfg" + children + QByteArray(64, '\0'));
}

// Writes both files once into a temporary directory that goes away with this object. They share
// the same ftyp and tail, so the media size is what sets their timings apart.
struct Recordings {
    QTemporaryDir dir;
    QString small;
    QString large;
    qint64 largeSize = 0;

    Recordings()
    {
        // Keeps log output out of the measured times.
        QLoggingCategory::setFilterRules("tandem.*=false");
        const QByteArray ftyp = box("ftyp", QByteArray("isom") + be32(512) + "isomavc1");
        const QByteArray moov = box("moov", fullBox("mvhd", QByteArray(96, '\0'))
                                                + track("vide", kSeconds * kFramesPerSecond, 30000)
                                                + track("soun", kSeconds * kAudioFramesPerSecond, 48000));
        // The tail comes after the media data, so a reader has to get past mdat to reach it.
        const QByteArray tail = moov + vendorBox();
        small = write("2018-03-01-09h-05m-30s_F_normal.mp4", ftyp, qint64(20) << 20, tail, false);
        // The cast comes before the shift because 2 << 30 doesn't fit a 32-bit int.
        large = write("2018-03-01-09h-06m-30s_F_normal.mp4", ftyp, qint64(2) << 30, tail, true);
        largeSize = QFile(large).size();
    }

    QString write(const QString &name, const QByteArray &ftyp, qint64 mediaBytes, const QByteArray &tail, bool sparse)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(path));
        // A size field of 1 says that the real size follows the type as 64 bits, which makes this
        // header 16 bytes long.
        QByteArray header = be32(1) + "mdat";
        header += QByteArray(8, '\0');
        qToBigEndian(quint64(16 + mediaBytes), header.data() + 8);
        file.write(ftyp + header);
        if (sparse) {
            file.resize(file.size() + mediaBytes);
            // resize() leaves the write position behind the header; without the seek the tail
            // would land inside the media data.
            file.seek(file.size());
        } else {
            const QByteArray chunk(1 << 20, '\x55');
            // Writes whole 1 MiB chunks, so mediaBytes must be a multiple of that to match the
            // size in the header.
            for (qint64 written = 0; written < mediaBytes; written += chunk.size())
                file.write(chunk);
        }
        file.write(tail);
        return path;
    }
};

Recordings &recordings()
{
    static Recordings instance;
    return instance;
}

// Each iteration starts from a new manager, so nothing parsed earlier can shorten it. The fix
// count guards against a fast result that comes from finding too little.
void extract(benchmark::State &state, const QString &path)
{
    const QDateTime reference(QDate(2018, 3, 1), QTime(9, 5, 30), Qt::UTC);
    for (auto _ : state) {
        RecFileManager manager;
        manager.parseUserData(path, reference);
        if (!manager.getUserData_GPS() || manager.getUserData_GPS()->size() != kSeconds)
            state.SkipWithError("extraction lost fixes");
        benchmark::DoNotOptimize(manager.getUserData_GSensor());
    }
}

void BM_ExtractTelemetry20MB(benchmark::State &state)
{
    // The argument is evaluated before the timed loop, so writing the files isn't measured here.
    extract(state, recordings().small);
}
BENCHMARK(BM_ExtractTelemetry20MB)->Unit(benchmark::kMillisecond);

void BM_ExtractTelemetry2GB(benchmark::State &state)
{
    extract(state, recordings().large);
}
BENCHMARK(BM_ExtractTelemetry2GB)->Unit(benchmark::kMillisecond);

// What the extraction would cost if it read the whole recording into memory before parsing.
void BM_ExtractTelemetryWholeFileRead20MB(benchmark::State &state)
{
    for (auto _ : state) {
        QFile file(recordings().small);
        file.open(QIODevice::ReadOnly);
        IFBytesData data(file.readAll());
        MP4Reader reader;
        reader.readData(data);
        RecFileManager manager;
        manager.parseUserData(reader, QDateTime());
        benchmark::DoNotOptimize(manager.getUserData_GPS());
    }
}
BENCHMARK(BM_ExtractTelemetryWholeFileRead20MB)->Unit(benchmark::kMillisecond);

void BM_ReadWholeFile2GB(benchmark::State &state)
{
    QByteArray chunk(4 << 20, '\0');
    for (auto _ : state) {
        QFile file(recordings().large);
        // Unbuffered reads go straight into the chunk, without a copy through QFile's own buffer.
        file.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        qint64 total = 0;
        // Ends on 0 at the end of the file and on -1 after an error; the total below tells the two
        // apart.
        for (qint64 n; (n = file.read(chunk.data(), chunk.size())) > 0;)
            total += n;
        if (total != recordings().largeSize)
            state.SkipWithError("short read");
    }
    state.SetBytesProcessed(state.iterations() * recordings().largeSize);
}
BENCHMARK(BM_ReadWholeFile2GB)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
