#include "MP4Damage.h"

#include "MP4Atom.h"
#include "MP4BoxHeader.h"
#include "MP4Reader.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

// Cameras pad the end of their media data; less than this unindexed is not a lost picture.
constexpr qint64 kPaddingAllowance = 4096;

struct TopBox {
    qint64 start = 0;
    qint64 size = 0;
    quint32 type = 0;
};

// The top-level box headers as declared; the last may claim more than the file holds, which is
// exactly how a cut file looks.
std::vector<TopBox> topLevelBoxes(QIODevice &device, qint64 fileSize)
{
    std::vector<TopBox> boxes;
    for (qint64 at = 0; fileSize - at >= 8;) {
        const auto header = MP4BoxHeader::read(device, at, fileSize - at);
        if (!header)
            break;
        boxes.push_back({at, header->size, quint32(header->type)});
        if (!header->fitsIn(fileSize - at))
            break;
        at += header->size;
    }
    return boxes;
}

// The boxes an MP4 file may start with; a file that starts with anything else is not one.
bool isTopLevelBox(quint32 type)
{
    static constexpr qint64 known[] = {fourCC("ftyp"), fourCC("styp"), fourCC("moov"), fourCC("mdat"),
                                       fourCC("moof"), fourCC("free"), fourCC("skip"), fourCC("wide"),
                                       fourCC("uuid"), fourCC("pdin"), fourCC("sidx")};
    return std::find(std::begin(known), std::end(known), qint64(type)) != std::end(known);
}

}  // namespace

QString MP4Damage::description() const
{
    switch (kind) {
    case Kind::none:
        return QStringLiteral("whole");
    case Kind::empty:
        return QStringLiteral("the file is empty");
    case Kind::noIndex:
        return QStringLiteral("the recording was cut off: its media data has no index");
    case Kind::partialIndex:
        return QStringLiteral("the index covers only part of the media data");
    case Kind::cutFragment:
        return QStringLiteral("the last fragment was cut off");
    case Kind::notRecording:
        return QStringLiteral("the file is neither an MP4 nor an AVI recording");
    }
    return {};
}

MP4Damage MP4Damage::inspect(const QString &path)
{
    // Only a regular file is read: a named pipe or a device under a recording's name would keep
    // the open waiting for a writer for ever, on the window's thread when it is chosen.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        MP4Damage damage;
        damage.kind = Kind::notRecording;
        return damage;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return {};
    return inspect(file);
}

MP4Damage MP4Damage::inspect(QIODevice &device)
{
    MP4Damage damage;
    const qint64 fileSize = device.size();
    if (fileSize == 0) {
        damage.kind = Kind::empty;
        return damage;
    }
    if (!device.seek(0))
        return damage;
    // An AVI recording has no boxes to check.
    if (device.peek(4) == "RIFF")
        return damage;
    const std::vector<TopBox> boxes = topLevelBoxes(device, fileSize);
    if (boxes.empty() || !isTopLevelBox(boxes.front().type)) {
        damage.kind = Kind::notRecording;
        return damage;
    }
    if (boxes.front().type != quint32(fourCC("ftyp")))
        return damage;

    bool fragmented = false;
    bool haveMoov = false;
    bool haveMdat = false;
    for (size_t i = 0; i < boxes.size(); ++i) {
        const TopBox &box = boxes[i];
        const qint64 end = std::min(box.start + box.size, fileSize);
        const bool whole = box.start + box.size <= fileSize;
        if (box.type == quint32(fourCC("moov")))
            haveMoov = whole;
        if (box.type == quint32(fourCC("moof")))
            fragmented = true;
        // Before the first fragment, whole boxes (ftyp, moov) are kept by a repair as they are.
        if (!fragmented && whole && box.type != quint32(fourCC("mdat")))
            damage.completeFragmentsEnd = end;
        if (box.type == quint32(fourCC("mdat"))) {
            if (!haveMdat) {
                damage.mdatOffset = box.start;
                damage.mdatEnd = end;
            }
            haveMdat = true;
            if (whole && i > 0 && boxes[i - 1].type == quint32(fourCC("moof")))
                damage.completeFragmentsEnd = end;
        }
    }
    if (fragmented) {
        const TopBox &last = boxes.back();
        if (last.start + last.size > fileSize
            || (last.type == quint32(fourCC("moof")) && damage.completeFragmentsEnd < fileSize)) {
            damage.kind = Kind::cutFragment;
            damage.unindexedBytes = fileSize - damage.completeFragmentsEnd;
        }
        return damage;
    }
    if (!haveMdat)
        return damage;
    if (!haveMoov) {
        damage.kind = Kind::noIndex;
        damage.unindexedBytes = damage.mdatEnd - damage.mdatOffset;
        return damage;
    }

    MP4Reader reader;
    if (!device.seek(0) || reader.readFile(device) != 0)
        return damage;
    qint64 indexedEnd = damage.mdatOffset;
    bool pastEnd = false;
    for (const MP4Frame &frame : reader.readFrames()) {
        indexedEnd = std::max(indexedEnd, frame.offset + frame.size);
        pastEnd = pastEnd || frame.offset + frame.size > fileSize;
    }
    if (!reader.hasVideo && !reader.hasAudio) {
        damage.kind = Kind::noIndex;
        damage.unindexedBytes = damage.mdatEnd - damage.mdatOffset;
    } else if (pastEnd || damage.mdatEnd - indexedEnd > kPaddingAllowance) {
        damage.kind = Kind::partialIndex;
        damage.unindexedBytes = std::max<qint64>(0, damage.mdatEnd - indexedEnd);
    }
    return damage;
}
