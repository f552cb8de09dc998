#include "MP4TableLength.h"

#include "MP4Atom.h"
#include "MP4BoxHeader.h"
#include "MP4Reader.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>

namespace {

// Far fewer boxes and levels than the full reader's ceilings, so a tree it would cut short or
// refuse is never read here to a different end.
constexpr int kMaxBoxes = 1000;
constexpr int kMaxDepth = 16;
// A recording names its video track among its first three, as the full reader looks for it.
constexpr int kTracksLooked = 3;

struct Box {
    qint64 type = 0;
    const uchar *payload = nullptr;
    qint64 size = 0;
};

quint32 word(const uchar *at)
{
    return qFromBigEndian<quint32>(at);
}

// The children of a payload, each checked against what the payload has left; none when one is
// out of shape.
std::optional<std::vector<Box>> childrenOf(const uchar *bytes, qint64 size)
{
    std::vector<Box> boxes;
    for (qint64 at = 0; at < size;) {
        const qint64 left = size - at;
        const auto header = MP4BoxHeader::read(reinterpret_cast<const char *>(bytes + at),
                                               std::min(left, MP4BoxHeader::kMaxLength), left);
        if (!header || !header->fitsIn(left))
            return std::nullopt;
        boxes.push_back({header->type, bytes + at + header->length, header->size - header->length});
        at += header->size;
    }
    return boxes;
}

// Boxes whose payload the full reader parses into further boxes besides the containers: a tree
// that places them anywhere but where a recording does could nest past that reader's ceiling.
bool nestsBoxes(qint64 type)
{
    switch (type) {
    case fourCC("stsd"):
    case fourCC("avc1"):
    case fourCC("hvc1"):
    case fourCC("hev1"):
    case fourCC("mp4a"):
    case fourCC("esds"):
    case fourCC("udat"):
        return true;
    default:
        return MP4Atom::isContainer(type);
    }
}

// An esds holds one descriptor and nothing after it.
bool esdsIsPlain(const Box &esds)
{
    qint64 at = 4 + 1;
    quint32 length = 0;
    for (int k = 0;; ++k) {
        if (k == 4 || at >= esds.size)
            return false;
        const uchar byte = esds.payload[at++];
        length = (length << 7) | (byte & 0x7F);
        if (!(byte & 0x80))
            break;
    }
    return at + qint64(length) == esds.size;
}

// A sample description whose entries each hold at most a configuration box, as a recording's do.
bool stsdIsPlain(const Box &stsd, int &boxes)
{
    if (stsd.size < 8)
        return false;
    const auto entries = childrenOf(stsd.payload + 8, stsd.size - 8);
    if (!entries)
        return false;
    for (const Box &entry : *entries) {
        if (++boxes > kMaxBoxes)
            return false;
        qint64 fields = 0;
        if (entry.type == fourCC("avc1") || entry.type == fourCC("hvc1") || entry.type == fourCC("hev1"))
            fields = 78;
        else if (entry.type == fourCC("mp4a") && entry.size >= 10)
            fields = qFromBigEndian<quint16>(entry.payload + 8) == 1 ? 44 : 28;
        else if (nestsBoxes(entry.type))
            return false;
        else
            continue;
        if (entry.size < fields)
            return false;
        const auto inner = childrenOf(entry.payload + fields, entry.size - fields);
        if (!inner)
            return false;
        // The full reader reads only the first box after an entry's fields.
        if (inner->empty())
            continue;
        const Box &config = inner->front();
        if (++boxes > kMaxBoxes)
            return false;
        if (config.type == fourCC("esds") ? !esdsIsPlain(config) : nestsBoxes(config.type))
            return false;
    }
    return true;
}

// Whether every container below is well formed and shaped as a recording's, within the ceilings.
bool shapeIsPlain(const Box &box, int depth, int &boxes)
{
    const auto children = childrenOf(box.payload, box.size);
    if (!children)
        return false;
    for (const Box &child : *children) {
        if (++boxes > kMaxBoxes)
            return false;
        if (child.type == fourCC("mvex") || child.type == fourCC("moof"))
            return false;
        if (MP4Atom::isContainer(child.type)) {
            if (depth + 1 > kMaxDepth || !shapeIsPlain(child, depth + 1, boxes))
                return false;
        } else if (child.type == fourCC("stsd")) {
            if (!stsdIsPlain(child, boxes))
                return false;
        } else if (nestsBoxes(child.type)) {
            return false;
        }
    }
    return true;
}

// The n-th child of that type, as the full reader's lookup finds it.
std::optional<Box> child(const Box &parent, qint64 type, int number = 0)
{
    const auto children = childrenOf(parent.payload, parent.size);
    if (!children)
        return std::nullopt;
    for (const Box &box : *children) {
        if (box.type == type && number-- == 0)
            return box;
    }
    return std::nullopt;
}

// The time scale and the length of a movie or media header (version 0 or 1), checked to be whole.
std::optional<std::pair<quint32, quint64>> headerTimes(const Box &box, qint64 wholeV0, qint64 wholeV1)
{
    if (box.size < 4)
        return std::nullopt;
    const bool wide = box.payload[0] == 1;
    if (box.size < (wide ? wholeV1 : wholeV0))
        return std::nullopt;
    const uchar *at = box.payload + (wide ? 20 : 12);
    const quint64 length = wide ? qFromBigEndian<quint64>(at + 4) : word(at + 4);
    return std::pair{word(at), length};
}

std::optional<double> secondsOfMoov(const Box &moov)
{
    int boxes = 0;
    if (!shapeIsPlain(moov, 0, boxes))
        return std::nullopt;
    // A movie header without a length belongs to a recording the camera never closed.
    const auto mvhd = child(moov, fourCC("mvhd"));
    const auto movie = mvhd ? headerTimes(*mvhd, 20, 32) : std::nullopt;
    const bool unknownLength = movie && (movie->second == 0xFFFFFFFFu || movie->second == ~quint64(0));
    if (!movie || movie->first == 0 || movie->second == 0 || unknownLength)
        return std::nullopt;

    for (int number = 0; number < kTracksLooked; ++number) {
        const auto trak = child(moov, fourCC("trak"), number);
        if (!trak)
            break;
        const auto mdia = child(*trak, fourCC("mdia"));
        if (!mdia)
            continue;
        const auto hdlr = child(*mdia, fourCC("hdlr"));
        if (!hdlr || hdlr->size < 12)
            return std::nullopt;
        if (word(hdlr->payload + 8) != quint32(fourCC("vide")))
            continue;
        // The first video track is the one indexed; whatever is odd about it is the full reader's.
        const auto mdhd = child(*mdia, fourCC("mdhd"));
        const auto media = mdhd ? headerTimes(*mdhd, 24, 36) : std::nullopt;
        if (!media || qint32(media->first) <= 0)
            return std::nullopt;
        const auto minf = child(*mdia, fourCC("minf"));
        const auto stbl = minf ? child(*minf, fourCC("stbl")) : std::nullopt;
        const auto stts = stbl ? child(*stbl, fourCC("stts")) : std::nullopt;
        if (!stts || stts->size < 8)
            return std::nullopt;
        const quint64 runs = word(stts->payload + 4);
        if (8 + runs * 8 > quint64(stts->size))
            return std::nullopt;
        // Summed as the index sums its runs, so both give the same double.
        double ticks = 0;
        for (quint64 i = 0; i < runs; ++i) {
            const uchar *run = stts->payload + 8 + i * 8;
            ticks += double(word(run)) * double(word(run + 4));
        }
        if (ticks <= 0)
            return std::nullopt;
        return ticks / double(qint32(media->first));
    }
    return std::nullopt;
}

// The file read a few kilobytes at a time: the headers of a recording's first boxes come in one
// read, the moov and the header after it in another, and the media between is never read.
class FileWindow
{
public:
    FileWindow(QIODevice &device, qint64 fileSize) : _device(device), _fileSize(fileSize) {}

    // count bytes at position, or none when the file cannot give them.
    const char *bytesAt(qint64 position, qint64 count)
    {
        if (_start < 0 || position < _start || position + count > _start + _bytes.size()) {
            const qint64 length = std::min(std::max(count, kLength), _fileSize - position);
            if (length < count || !_device.seek(position))
                return nullptr;
            _bytes = _device.read(length);
            _start = position;
            if (_bytes.size() < count)
                return nullptr;
        }
        return _bytes.constData() + (position - _start);
    }

private:
    static constexpr qint64 kLength = 4096;
    QIODevice &_device;
    const qint64 _fileSize;
    qint64 _start = -1;
    QByteArray _bytes;
};

}  // namespace

std::optional<double> mp4TableSeconds(QIODevice &device)
{
    if (!device.isReadable() || device.isSequential())
        return std::nullopt;
    const qint64 fileSize = device.size();
    FileWindow window(device, fileSize);
    QByteArray moov;
    bool first = true;
    for (qint64 start = 0; start < fileSize;) {
        const qint64 left = fileSize - start;
        const char *bytes = window.bytesAt(start, std::min(left, MP4BoxHeader::kMaxLength));
        const auto header = bytes ? MP4BoxHeader::read(bytes, std::min(left, MP4BoxHeader::kMaxLength), left)
                                  : std::nullopt;
        if (!header || !header->fitsIn(left))
            return std::nullopt;
        if ((first && header->type != fourCC("ftyp")) || header->type == fourCC("moof"))
            return std::nullopt;
        first = false;
        if (header->type == fourCC("moov")) {
            if (!moov.isNull() || header->size > MP4Reader::kMaxMoovSize)
                return std::nullopt;
            // With the next box's header, which the walk reads next.
            const qint64 payload = header->size - header->length;
            const char *body = window.bytesAt(start + header->length,
                                              std::min(left - header->length, payload + MP4BoxHeader::kMaxLength));
            if (!body)
                return std::nullopt;
            moov = QByteArray(body, int(payload));
        }
        start += header->size;
    }
    if (moov.isNull())
        return std::nullopt;
    return secondsOfMoov({fourCC("moov"), reinterpret_cast<const uchar *>(moov.constData()), moov.size()});
}

std::optional<double> mp4TableSeconds(const QString &path)
{
    QFile file(path);
    // Unbuffered: the walk reads a few headers and the moov, never the media between them.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return std::nullopt;
    return mp4TableSeconds(file);
}
