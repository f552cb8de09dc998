/*
 * Turns the bytes of MP4 boxes into a tree of records by recursive descent. createAtomFromData
 * checks one header and passes the payload to readPayload, which picks a reader by type; for
 * containers that is createCompositeAtom, which calls createAtomFromData again one level deeper.
 * Each finished child goes through adopt, which decides whether the parent keeps it. A box's
 * errors stay inside the box, so its siblings are still read, while a bad header ends the level.
 */
#include "MP4Atom.h"

#include "MP4BoxHeader.h"
#include "ParserLogging.h"

#include <algorithm>
#include <new>

MP4Atom::MP4Atom(qint64 type, qint64 size, const QString &uuid)
    : size(size), type(type)
{
}

// Works from the top byte down, so 0x6D6F6F76 gives "moov".
QString MP4Atom::intToType(qint64 type)
{
    QString text;
    for (int shift = 24; shift >= 0; shift -= 8)
        text += QChar(ushort((type >> shift) & 0xFF));
    return text;
}

std::unique_ptr<MP4Atom> MP4Atom::createAtomFromData(IFBytesData &data, int depth)
{
    const quint64 start = data.position();
    const quint64 available = data.remaining();
    const auto parsed = MP4BoxHeader::read(data.bytes() + start,
                                           qint64(std::min<quint64>(available, MP4BoxHeader::kMaxLength)),
                                           qint64(available));
    if (!parsed) {
        // Running out of bytes exactly at a box boundary is the normal end of a level and is not
        // logged.
        if (available > 0)
            qCDebug(lcMp4, "Atom header at %llu cut short or malformed", start);
        // The cursor is left after the size fields that could be read.
        const bool large = available >= 16 && quint32(data.getInt32()) == 1;
        // A 32-bit size of 1 announces a 64-bit size after the type, making 16 bytes in all; with
        // 10 bytes left only the plain 8 count.
        const quint64 read = available < 4 ? 0 : available < 8 ? 4 : large ? 16 : 8;
        // Peeking at the size may have moved the cursor, so the skip is measured from start: with
        // start 100 and a large header the cursor is at 104 and 12 bytes remain to skip.
        data.skip(qint64(start + read) - qint64(data.position()));
        return nullptr;
    }
    const qint64 type = parsed->type;
    const qint64 size = parsed->size;
    const qint64 header = parsed->length;
    if (!parsed->fitsIn(qint64(available))) {
        qCDebug(lcMp4, "Malformed atom %s at %llu: size %lld, %llu bytes left",
                qUtf8Printable(intToType(type)), start, size, available);
        data.skip(header);
        return nullptr;
    }
    data.skip(header);

    auto atom = std::make_unique<MP4Atom>(type, size);
    atom->depth = depth;
    qCDebug(lcMp4, "Atom: type = %s, size = %lld", qUtf8Printable(intToType(type)), size);
    const quint64 payloadStart = data.position();
    // Depths 0 to 32 are read; a box at 33 gets a record but its payload is passed over.
    if (depth > kMaxDepth) {
        qCDebug(lcMp4, "Atom %s at %llu nested deeper than %d levels", qUtf8Printable(intToType(type)),
                start, kMaxDepth);
        atom->nestedTooDeep = true;
    } else {
        IFBytesData payload = data.window(quint64(size - header));
        try {
            atom->readPayload(payload);
        } catch (const BytesOutOfRange &error) {
            qCDebug(lcMp4, "Atom %s ends before its fields: %s", qUtf8Printable(intToType(type)),
                    error.what());
        } catch (const std::bad_alloc &) {
            // A table too large for the memory left ends the box like any malformed field.
            qCDebug(lcMp4, "Atom %s at %llu is too large to hold", qUtf8Printable(intToType(type)), start);
        }
        atom->read = payload.position() - payloadStart;
    }
    // Measured from the box's start, so the cursor lands on its end however much the reader used:
    // a box of 40 bytes at 100 ends at 140.
    data.skip(qint64(start + quint64(size) - data.position()));
    return atom;
}

void MP4Atom::adopt(std::unique_ptr<MP4Atom> child, std::vector<std::unique_ptr<MP4Atom>> &list)
{
    // Must come before the checks below: a box nested too deep was never read, so it is not known
    // and is dropped there, yet its mark has to reach every box above.
    if (child->nestedTooDeep)
        nestedTooDeep = true;
    // The child's subtree is complete by now, so its count is final. A parent at 2000 records
    // still takes a child of 48 but drops one of 49 whole.
    if (!child->known || treeRecords + child->treeRecords > kMaxRecords)
        return;
    auto tally = std::find_if(keptOfType.begin(), keptOfType.end(),
                              [&](const auto &entry) { return entry.first == child->type; });
    // Inserting may move the list's storage, so the iterator is taken from the result.
    if (tally == keptOfType.end())
        tally = keptOfType.insert(tally, {child->type, 0});
    if (tally->second < kMaxChildrenOfOneType) {
        ++tally->second;
        treeRecords += child->treeRecords;
        list.push_back(std::move(child));
    }
}

bool MP4Atom::isContainer(qint64 type)
{
    switch (type) {
    case fourCC("moov"):
    case fourCC("trak"):
    case fourCC("mdia"):
    case fourCC("minf"):
    case fourCC("dinf"):
    case fourCC("stbl"):
    case fourCC("mvex"):
    case fourCC("moof"):
    case fourCC("traf"):
        return true;
    default:
        return false;
    }
}

// A new box type needs a case here or in isContainer; otherwise it ends in the default branch and
// adopt discards it.
void MP4Atom::readPayload(IFBytesData &data)
{
    // Set before reading: a box whose fields run past its end is still one a reader knows.
    known = true;
    if (isContainer(type)) {
        createCompositeAtom(data);
        return;
    }
    switch (type) {
    case fourCC("tkhd"):
        readTkhd(data);
        break;
    case fourCC("trex"):
        readTrex(data);
        break;
    case fourCC("tfhd"):
        readTfhd(data);
        break;
    case fourCC("tfdt"):
        readTfdt(data);
        break;
    case fourCC("trun"):
        readTrun(data);
        break;
    case fourCC("ftyp"):
        readFtyp(data);
        break;
    // Of this box only the version and flags are kept.
    case fourCC("mvhd"):
        loadVeresionAndFlags(data);
        break;
    case fourCC("mdhd"):
        readMdhd(data);
        break;
    case fourCC("hdlr"):
        readHdlr(data);
        break;
    case fourCC("stsd"):
        readStsd(data);
        break;
    case fourCC("avc1"):
    case fourCC("hvc1"):
    case fourCC("hev1"):
        readVideoSampleEntryAtom(data);
        break;
    case fourCC("avcC"):
        readAvcConfigAtom(data);
        break;
    case fourCC("hvcC"):
        readHevcConfigAtom(data);
        break;
    case fourCC("mp4a"):
        readAudioSampleEntryAtom(data);
        break;
    case fourCC("esds"):
        readEsdAtom(data);
        break;
    case fourCC("wave"):
        readWave(data);
        break;
    case fourCC("wide"):
        readWide(data);
        break;
    case fourCC("stts"):
        readStts(data);
        break;
    case fourCC("ctts"):
        readCtts(data);
        break;
    case fourCC("stss"):
        readStss(data);
        break;
    case fourCC("stsz"):
        readStsz(data);
        break;
    case fourCC("stsc"):
        readStsc(data);
        break;
    case fourCC("stco"):
        readStco(data);
        break;
    case fourCC("co64"):
        readCo64(data);
        break;
    case fourCC("vmhd"):
    case fourCC("smhd"):
    case fourCC("pasp"):
        // Looked up by the reader, which needs nothing inside them.
        break;
    case fourCC("FWVR"):
        readFwvr(data);
        break;
    case fourCC("GPSR"):
        GPSRBytes = data.getBytes(data.remaining());
        break;
    case fourCC("SENS"):
        SENSBytes = data.getBytes(data.remaining());
        break;
    case fourCC("udat"):
        createUDATAtom(data);
        break;
    default:
        qCDebug(lcMp4, "unexpected atom: %s", qUtf8Printable(intToType(type)));
        known = false;
        break;
    }
}

// Counting restarts for udat_children: with one match in children and two there, number 1 gives
// the second of those two. The result stays owned by this atom.
const MP4Atom *MP4Atom::lookup(qint64 wanted, int number) const
{
    if (number < 0)
        return nullptr;
    for (const auto *list : {&children, &udat_children}) {
        int seen = 0;
        for (const auto &child : *list) {
            // The count advances only when the type matches, because the second test is then
            // reached.
            if (child->type == wanted && seen++ == number)
                return child.get();
        }
    }
    return nullptr;
}

// One 32-bit field holds both: 0x01000003 gives version 1 and flags 3. Returns the number of bytes
// consumed.
int MP4Atom::loadVeresionAndFlags(IFBytesData &data)
{
    const quint32 value = quint32(data.getInt32());
    version = qint32(value >> 24);
    flags = qint32(value & 0xFFFFFF);
    return 4;
}

void MP4Atom::createCompositeAtom(IFBytesData &data)
{
    // Every child is at least a header long, so each pass moves forward and the loop ends.
    while (data.remaining() > 0) {
        auto child = createAtomFromData(data, depth + 1);
        // Trailing bytes that form no valid box end the walk here, and the children already
        // adopted stay.
        if (!child)
            break;
        adopt(std::move(child), children);
    }
}
