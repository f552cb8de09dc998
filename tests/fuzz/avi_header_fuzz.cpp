// The scan of an AVI header list for the telemetry streams. The first four bytes are a signed
// little-endian amount added to the list size the caller passes (so sizes beyond the file and
// short of it are tried); the rest is the body of the "hdrl" list.

#include "FuzzSupport.h"
#include "RecFileManager.h"

#include <QBuffer>
#include <QtEndian>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::quietParsers();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4)
        return 0;
    const qint64 sizeAdjust = qFromLittleEndian<qint32>(data);
    const QByteArray prefix = QByteArray("RIFF\0\0\0\0AVI LIST\0\0\0\0hdrl", 24);
    QByteArray file = prefix + QByteArray(reinterpret_cast<const char *>(data + 4), int(size - 4));

    QBuffer buffer(&file);
    buffer.open(QIODevice::ReadOnly);
    buffer.seek(prefix.size());
    RecFileManager manager;
    const bool found = manager.findUserDataHeaderInfo(buffer, qint64(size - 4) + sizeAdjust);
    fuzz::check(found == (manager.targetIndexGSensor != 0 || manager.targetIndexGPS != 0),
                "the result disagrees with the stream identifiers");
    return 0;
}
