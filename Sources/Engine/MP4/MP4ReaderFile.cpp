#include "MP4Reader.h"

#include "MP4BoxHeader.h"
#include "ParserLogging.h"

#include <QFile>
#include <QIODevice>

#include <algorithm>
#include <new>

// The walk over a file on disk: seek from box header to box header, read whole only the boxes the
// reader looks into, and hand them to the same handling as the in-memory walk.

namespace {

// Boxes other than moov are read whole only up to this size: a camera's ftyp, moof, FWVR and udat
// are far smaller, and a hostile one claiming hundreds of megabytes is passed over unread.
constexpr qint64 kMaxBoxInMemory = qint64(16) << 20;

struct BoxHeader {
    qint64 start = 0;
    qint64 size = 0;
    qint64 type = 0;
};

// The header at start, checked as the in-memory walk checks it; none ends the walk. Reads only
// the header's own bytes, so a skipped box is never read into.
std::optional<BoxHeader> readHeader(QIODevice &device, qint64 start, qint64 fileSize)
{
    const qint64 available = fileSize - start;
    const auto header = MP4BoxHeader::read(device, start, available);
    if (!header)
        return std::nullopt;
    if (!header->fitsIn(available)) {
        qCDebug(lcMp4, "Malformed atom %s at %lld: size %lld, %lld bytes left",
                qUtf8Printable(MP4Atom::intToType(header->type)), start, header->size, available);
        return std::nullopt;
    }
    return BoxHeader{start, header->size, header->type};
}

}  // namespace

int MP4Reader::readFile(const QString &path)
{
    QFile file(path);
    // Unbuffered, so that no read-ahead pulls in media data the walk skips.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        qCDebug(lcMp4, "Cannot open %s: %s", qUtf8Printable(path), qUtf8Printable(file.errorString()));
        return -1;
    }
    return readFile(file);
}

int MP4Reader::readFile(QIODevice &device)
{
    try {
        return walkFile(device);
    } catch (const std::bad_alloc &) {
        // Reading ends as at a malformed box; what came before is kept.
        qCDebug(lcMp4, "Out of memory reading the file's boxes");
        return 0;
    }
}

int MP4Reader::walkFile(QIODevice &device)
{
    if (!device.isReadable() || device.isSequential())
        return -1;
    const qint64 fileSize = device.size();
    _fileLength = quint64(fileSize);

    std::vector<BoxHeader> headers;
    for (qint64 start = 0;;) {
        const auto header = readHeader(device, start, fileSize);
        if (!header)
            break;
        headers.push_back(*header);
        start += header->size;
    }
    if (headers.empty())
        return -2;

    qint64 lastUdat = -1;
    for (size_t i = 0; i < headers.size(); ++i) {
        if (headers[i].type == fourCC("udat"))
            lastUdat = qint64(i);
    }

    for (size_t i = 0; i < headers.size(); ++i) {
        const BoxHeader &header = headers[i];
        const bool wanted = i == 0 || header.type == fourCC("moov") || header.type == fourCC("moof")
            || header.type == fourCC("FWVR") || qint64(i) == lastUdat;
        std::unique_ptr<MP4Atom> atom;
        if (header.type == fourCC("moov") && header.size > kMaxMoovSize) {
            // Refused before it is read, as the in-memory walk refuses it once read.
            const MP4Atom moov(header.type, header.size);
            if (i == 0)
                acceptFirstAtom(moov);
            return refusal(moov);
        }
        const bool tooLarge = header.size > kMaxBoxInMemory && header.type != fourCC("moov");
        if (wanted && tooLarge)
            qCDebug(lcMp4, "Atom %s of %lld bytes is too large to read, only its header is taken",
                    qUtf8Printable(MP4Atom::intToType(header.type)), header.size);
        if (wanted && !tooLarge) {
            if (!device.seek(header.start))
                return -1;
            const QByteArray bytes = device.read(header.size);
            if (bytes.size() != header.size)
                return -1;
            IFBytesData cursor(bytes);
            atom = MP4Atom::createAtomFromData(cursor);
        } else {
            // Earlier udat boxes would be overwritten by the last one, and mdat is never needed.
            atom = MP4Atom::initWithType(header.type, header.size);
        }
        if (!atom)
            break;
        if (const int result = takeTopLevelAtom(*atom, i == 0, header.start, header.start + header.size))
            return result;
    }
    return 0;
}
