/*
 * Decodes header and sample-table payloads into the atom's own fields. Reads run strictly forward,
 * so a field nobody needs must still be consumed to keep the later ones aligned. The table readers
 * load version and flags, then the count, and pass the rest to readTable with a lambda that
 * decodes one entry. readStco and readCo64 both fill chunks with 64-bit offsets, so the width used
 * in the file no longer matters afterwards.
 */
#include "MP4Atom.h"

#include "ParserLogging.h"

#include <algorithm>

// Headers and sample tables. Entry counts come from the file, so a table grows as it is read and
// ends where its box ends, however many entries the count promises.

namespace {

// entrySize must be non-zero, as it is a divisor, and must equal the bytes readEntry consumes, or
// the bounds check in the loop no longer matches the reads.
template<typename Entry, typename ReadEntry>
void readTable(IFBytesData &data, qint32 entryCount, quint64 entrySize, std::vector<Entry> &table,
               ReadEntry readEntry)
{
    const quint64 promised = quint32(entryCount);
    // Reserving by the bytes left keeps a false count from allocating memory: a count of 1000000
    // with 80 bytes left and 8-byte entries reserves 10.
    table.reserve(size_t(std::min(promised, data.remaining() / entrySize)));
    // A partial entry at the end is left unread: 20 bytes of 8-byte entries give two records and
    // leave 4 bytes.
    for (quint64 i = 0; i < promised && data.remaining() >= entrySize; ++i)
        table.push_back(readEntry(data));
}

QString textOrNull(const std::optional<QString> &text)
{
    return text.value_or(QStringLiteral("(null)"));
}

}  // namespace

void MP4Atom::readFtyp(IFBytesData &data)
{
    const QString brand = textOrNull(data.getString(4));
    const qint32 minorVersion = data.getInt32();
    qCDebug(lcMp4, "Major Brand%s v%d", qUtf8Printable(brand), minorVersion);
}

void MP4Atom::readMdhd(IFBytesData &data)
{
    loadVeresionAndFlags(data);
    // Version 1 stores both times and the duration in 64 bits. Skipping only 8 bytes there would
    // take the time scale from the modification time.
    const quint64 timeBytes = version == 1 ? 16 : 8;
    const quint64 durationBytes = version == 1 ? 8 : 4;
    data.getBytes(timeBytes);
    timeScale = data.getInt32();
    data.getBytes(durationBytes);
    data.getInt16();  // language
    data.getInt16();  // reserved
}

void MP4Atom::readHdlr(IFBytesData &data)
{
    loadVeresionAndFlags(data);
    data.getInt32();  // pre-defined
    handlerType = data.getInt32();
    data.getBytes(12);
    const QString name = textOrNull(data.getString(data.remaining()));
    qCDebug(lcMp4, "Track name: %s", qUtf8Printable(name));
}

void MP4Atom::readStts(IFBytesData &data)
{
    qCDebug(lcMp4, "Time to sample atom");
    loadVeresionAndFlags(data);
    entryCount = data.getInt32();
    qCDebug(lcMp4, "Time to sample entries: %d", entryCount);
    readTable(data, entryCount, 8, timeToSamplesRecords, [](IFBytesData &d) {
        MP4TimeSampleRecord record;
        record.consecutiveSamples = quint32(d.getInt32());
        record.sampleDuration = quint32(d.getInt32());
        return record;
    });
}

void MP4Atom::readCtts(IFBytesData &data)
{
    qCDebug(lcMp4, "Composition time to sample atom");
    loadVeresionAndFlags(data);
    entryCount = data.getInt32();
    qCDebug(lcMp4, "Composition time to sample entries: %d", entryCount);
    readTable(data, entryCount, 8, comptimeToSamplesRecords, [](IFBytesData &d) {
        MP4CompositionTimeSampleRecord record;
        record.consecutiveSamples = quint32(d.getInt32());
        // Stays signed, unlike the count, because a composition offset may be negative.
        record.sampleOffset = d.getInt32();
        return record;
    });
}

void MP4Atom::readStss(IFBytesData &data)
{
    qCDebug(lcMp4, "Sync sample atom contains keyframe info");
    loadVeresionAndFlags(data);
    entryCount = data.getInt32();
    qCDebug(lcMp4, "Sync entries: %d", entryCount);
    readTable(data, entryCount, 4, syncSamples, [](IFBytesData &d) { return quint32(d.getInt32()); });
}

void MP4Atom::readStsz(IFBytesData &data)
{
    loadVeresionAndFlags(data);
    sampleSize = data.getInt32();
    entryCount = data.getInt32();
    // A non-zero sampleSize applies to all samples and no table follows, so samples stays empty
    // and entryCount alone gives their number.
    if (sampleSize == 0)
        readTable(data, entryCount, 4, samples, [](IFBytesData &d) { return quint32(d.getInt32()); });
}

void MP4Atom::readStsc(IFBytesData &data)
{
    loadVeresionAndFlags(data);
    entryCount = data.getInt32();
    readTable(data, entryCount, 12, records, [](IFBytesData &d) {
        MP4Record record;
        record.firstChunk = quint32(d.getInt32());
        record.samplePerChunk = quint32(d.getInt32());
        record.sampleDescription = quint32(d.getInt32());
        return record;
    });
}

void MP4Atom::readStco(IFBytesData &data)
{
    loadVeresionAndFlags(data);
    entryCount = data.getInt32();
    // The step through quint32 prevents sign extension: an offset of 0x80000000, at 2 GiB, would
    // otherwise widen to 0xFFFFFFFF80000000.
    readTable(data, entryCount, 4, chunks, [](IFBytesData &d) { return quint64(quint32(d.getInt32())); });
}

void MP4Atom::readCo64(IFBytesData &data)
{
    loadVeresionAndFlags(data);
    entryCount = data.getInt32();
    readTable(data, entryCount, 8, chunks, [](IFBytesData &d) { return quint64(d.getInt64()); });
}
