/*
 * Walks the chunks of an AVI header list to learn which stream numbers carry G-sensor and GPS
 * data. findUserDataHeaderInfo() counts the stream lists it meets, looks at the type and handler
 * of each, and stores the matching chunk identifiers in targetIndexGSensor and targetIndexGPS.
 * read_char() does its reading and reports a short read as -1.
 */
#include "RecFileManager.h"

#include <QIODevice>
#include <QtEndian>

#include <cstring>

// The scan of an AVI header list for the camera's telemetry streams.

namespace {

constexpr qint64 kChunkHeaderSize = 8;
// Of a stream header's body only the stream type and the handler are looked at.
constexpr qint64 kStreamTypeAndHandler = 8;

bool isCode(const char *bytes, const char (&code)[5])
{
    return std::memcmp(bytes, code, 4) == 0;
}

// The identifier of stream n's chunks ("00st", "01st", ...) as a little-endian number.
quint32 streamChunkIdentifier(int streamNumber)
{
    // Stream 2 gives the bytes "02st", read as 0x74733230. The letters keep the result from being
    // 0, which stands for an absent stream.
    const char bytes[4] = {char('0' + streamNumber / 10 % 10), char('0' + streamNumber % 10), 's', 't'};
    return qFromLittleEndian<quint32>(bytes);
}

}  // namespace

int RecFileManager::read_char(QIODevice &file, char *buffer, qint64 count, quint32 *size)
{
    if (count > 0 && file.read(buffer, count) != count)
        return -1;
    if (size) {
        char sizeBytes[4];
        if (file.read(sizeBytes, 4) != 4)
            return -1;
        *size = qFromLittleEndian<quint32>(sizeBytes);
    }
    return 0;
}

bool RecFileManager::findUserDataHeaderInfo(QIODevice &file, qint64 size)
{
    targetIndexGSensor = 0;
    targetIndexGPS = 0;
    int streamNumber = 0;
    // size counts from the position on entry, so the caller must place the file at the first chunk
    // of the list.
    const qint64 end = file.pos() + size;
    for (qint64 chunkStart = file.pos(); chunkStart < end;) {
        char identifier[4];
        quint32 chunkSize = 0;
        if (!file.seek(chunkStart) || read_char(file, identifier, 4, &chunkSize) != 0)
            break;
        if (isCode(identifier, "LIST")) {
            char listType[4];
            char firstChunk[4];
            quint32 firstChunkSize = 0;
            if (read_char(file, listType, 4) == 0 && isCode(listType, "strl")
                && read_char(file, firstChunk, 4, &firstChunkSize) == 0 && isCode(firstChunk, "strh")) {
                char body[kStreamTypeAndHandler];
                const qint64 wanted = std::min<qint64>(firstChunkSize, kStreamTypeAndHandler);
                // A stream header with fewer than 8 bytes cannot hold both codes; it is passed
                // over but still counted.
                if (read_char(file, body, wanted) == 0 && wanted == kStreamTypeAndHandler
                    && isCode(body, "txts")) {
                    if (isCode(body + 4, "SENS"))
                        targetIndexGSensor = streamChunkIdentifier(streamNumber);
                    else if (isCode(body + 4, "GPSR"))
                        targetIndexGPS = streamChunkIdentifier(streamNumber);
                }
                // Streams of other kinds count too, because chunk identifiers number all streams:
                // with video at 0 and audio at 1, the next is 2.
                ++streamNumber;
            }
        } else if (!isCode(identifier, "avih")) {
            // An unexpected chunk ends the scan, and streams found before it still count.
            break;
        }
        // The next chunk is located from this one's start, however much of it was read. The 8
        // header bytes guarantee progress even for a size of 0.
        chunkStart += kChunkHeaderSize + qint64(chunkSize);
    }
    return targetIndexGSensor != 0 || targetIndexGPS != 0;
}
