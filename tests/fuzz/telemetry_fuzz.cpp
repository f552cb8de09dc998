// Telemetry extraction from a buffer. The first byte chooses what the rest is: even, the payload
// of the camera's udat box (its records, the GPSR and SENS boxes inside), walked as part of a
// recording; odd, a bare GPSR payload for the NMEA walk, also read as G-sensor records.

#include "FuzzSupport.h"
#include "MP4Reader.h"
#include "RecFileManager.h"

#include <QtEndian>

#include <cstddef>
#include <cstdint>

namespace {

QByteArray box(const char *type, const QByteArray &payload)
{
    char size[4];
    qToBigEndian<quint32>(quint32(8 + payload.size()), size);
    return QByteArray(size, 4) + QByteArray(type, 4) + payload;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::quietParsers();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray payload = QByteArray::fromRawData(reinterpret_cast<const char *>(data + 1), int(size - 1));

    MP4Reader reader;
    if (data[0] % 2 == 0) {
        IFBytesData recording(box("ftyp", QByteArray("isom\0\0\2\0", 8)) + box("udat", payload));
        reader.readData(recording);
    } else {
        reader.GPSRBytes = payload;
        reader.SENSBytes = payload;
    }

    static const QDateTime reference = QDateTime::fromString("2018-03-01T09:05:30", Qt::ISODate);
    RecFileManager manager;
    manager.parseUserData(reader, reference);

    const int fixes = manager.getUserData_GPSA() ? manager.getUserData_GPSA()->size() : 0;
    const int filed = manager.getUserData_GPS() ? manager.getUserData_GPS()->size() : 0;
    fuzz::check(filed <= fixes, "more filed fixes than fixes");
    if (manager.getUserData_GPS()) {
        for (const UserDataPtr &fix : *manager.getUserData_GPS()) {
            fuzz::check(fix->gpsValid() == QLatin1String("A"), "a fix without a position is filed");
            // Rendering a fix is what the views do with it next.
            fix->getLatitude();
            fix->getLongitude();
            fix->getSpeed(1);
            fix->getSpeed(0);
        }
    }
    if (manager.getUserData_GSensor()) {
        for (const UserDataPtr &sample : *manager.getUserData_GSensor()) {
            sample->getGsenX();
            sample->getGsenY();
            sample->getGsenZ();
        }
    }
    return 0;
}
