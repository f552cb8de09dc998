/*
 * Repairs a damaged MP4 recording into a new file and leaves the original as it is. The kind of
 * damage picks the path: a cut fragmented file is copied up to the end of its last complete
 * fragment, while a missing or partial index is rebuilt by walking the media data with the
 * settings of a healthy reference recording. Both paths write through a hidden temporary file that
 * takes the final name only once it is complete. Paths, error, cause and report are members reset
 * at the start of each repair, and failures go through one function that fills in error and cause.
 */
#include "RecordingRepair.h"

#include "AacFrameFinder.h"
#include "FFmpegLog.h"
#include "MP4Atom.h"
#include "MP4MdatWalker.h"
#include "MP4MovieWriter.h"
#include "MP4Reader.h"
#include "MP4RepairReference.h"
#include "NewFilePermissions.h"
#include "PictureOrder.h"
#include "PictureTrial.h"
#include "RecFileNameTime.h"
#include "RenameWithoutReplacing.h"
#include "RepairedName.h"
#include "RepairLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace {

// Position in a recording's name of the character that tells its channel, counted from 0, so a
// name needs at least 24 characters to have one.
constexpr int kChannelAt = 23;
// The most that is read from the start of the broken file when looking for its own file type box.
constexpr qint64 kMaxFileTypeBox = 4096;
constexpr qint64 kWritePiece = qint64(4) << 20;
// Media data is walked this much at a time, so memory stays flat however long the recording.
constexpr qint64 kWalkWindow = qint64(32) << 20;

bool isMp4Name(const QString &name)
{
    return name.endsWith(QLatin1String(".mp4"), Qt::CaseInsensitive);
}

// A temporary file beside the destination, hidden while incomplete, moved into place whole.
class PendingFile
{
public:
    // QTemporaryFile replaces the XXXXXX with random characters, so "a.mp4" is written as
    // ".a.mp4.XXXXXX.part" with those six filled in. Being in the destination's folder, it can be
    // moved into place by a rename instead of a second copy.
    explicit PendingFile(const QString &target)
        : _target(target)
        , _file(QFileInfo(target).dir().filePath(QStringLiteral(".%1.XXXXXX.part").arg(QFileInfo(target).fileName())))
    {
    }

    bool open() { return _file.open(); }
    // Writes in pieces of at most 4 MiB; a short write counts as failure, and what was already
    // written goes away with the temporary file.
    bool write(const char *data, qint64 size)
    {
        while (size > 0) {
            const qint64 piece = std::min(size, kWritePiece);
            if (_file.write(data, piece) != piece)
                return false;
            data += piece;
            size -= piece;
        }
        return true;
    }
    bool write(const QByteArray &bytes) { return write(bytes.constData(), bytes.size()); }
    QString errorString() const { return _file.errorString(); }

    // False when the data could not be made durable or the name was taken meanwhile.
    bool commit()
    {
        // A temporary file is the owner's alone; the copy is a new file like any other.
        if (!_file.flush() || !_file.setPermissions(newFilePermissions()) || ::fsync(_file.handle()) != 0)
            return false;
        // Closed only after the flush and fsync above, which need the open descriptor: flush hands
        // Qt's buffer to the system, and fsync then puts it on the disk. The rename comes last, so
        // the final name does not appear before the data is stored.
        _file.close();
        if (!renameWithoutReplacing(_file.fileName(), _target))
            return false;
        // Until this point the destructor deletes the temporary file, which cleans up after every
        // early return of the callers and after a failed commit. Once the file has its final name
        // it must stay.
        _file.setAutoRemove(false);
        return true;
    }

private:
    QString _target;
    QTemporaryFile _file;
};

// The parts of [begin, end) of the file that hold data. A camera that lost power may leave
// gigabytes of unwritten, sparse media data; walking only what was written keeps the repair from
// reading holes page by page.
std::vector<std::pair<qint64, qint64>> dataExtents(int descriptor, qint64 begin, qint64 end)
{
    // Jumps from data to hole and back. With begin 100 and end 10000, where the file has data up
    // to 4096, a hole up to 8192 and data after that, the result is [100, 4096) and [8192, 10000).
    // The extents come out in rising order and do not overlap, which the count of skipped bytes in
    // rebuildIndex relies on.
    std::vector<std::pair<qint64, qint64>> extents;
    for (qint64 at = begin; at < end;) {
        const off_t data = ::lseek(descriptor, at, SEEK_DATA);
        if (data < 0) {
            // No data after at, or a file system that cannot tell: then all of it is data.
            if (errno != ENXIO)
                extents.emplace_back(at, end);
            break;
        }
        // The next data lies past the range and belongs to something else in the file.
        if (data >= end)
            break;
        // The end of the file counts as a hole, so this normally finds one; if it fails or goes
        // past the range, the extent is cut at end.
        off_t hole = ::lseek(descriptor, data, SEEK_HOLE);
        if (hole < 0 || hole > end)
            hole = end;
        extents.emplace_back(data, hole);
        at = hole;
    }
    return extents;
}

}  // namespace

QString RecordingRepair::defaultOutputPath(const QString &brokenPath)
{
    return repairedCopyPath(brokenPath);
}

QString RecordingRepair::findReference(const QString &brokenPath)
{
    const QFileInfo broken(brokenPath);
    const QString name = broken.fileName();
    // Without this check, reading the channel character below would go past the end of a short
    // name.
    if (name.size() <= kChannelAt)
        return {};
    const QDateTime brokenTime = recFileStartTime(name, RecFileHourStyle::oneToTwentyFour);
    if (!brokenTime.isValid())
        return {};
    const QChar channel = name[kChannelAt];

    // A recording beside the file is the best reference (same camera, same mode); the camera may
    // keep each mode in a folder of its own, so the sibling folders are looked at only after.
    QStringList siblings;
    QDir parent(broken.absolutePath());
    // A file in the root folder has no parent, and then no sibling folders are tried.
    if (parent.cdUp()) {
        for (const QString &sibling : parent.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (parent.filePath(sibling) != broken.absolutePath())
                siblings.append(parent.filePath(sibling));
        }
    }

    struct Candidate {
        QDateTime time;
        QString path;
    };
    // Two rounds: the file's own folder, then all the sibling folders together. A usable recording
    // in the first round returns before the siblings are listed, even if one of them has a
    // recording nearer in time.
    for (const QStringList &folders : {QStringList{broken.absolutePath()}, siblings}) {
        std::vector<Candidate> candidates;
        for (const QString &folder : folders) {
            for (const QFileInfo &entry : QDir(folder).entryInfoList(QDir::Files)) {
                const QString candidate = entry.fileName();
                if (!isMp4Name(candidate) || candidate.size() <= kChannelAt || candidate[kChannelAt] != channel
                    || entry.absoluteFilePath() == broken.absoluteFilePath())
                    continue;
                const QDateTime time = recFileStartTime(candidate, RecFileHourStyle::oneToTwentyFour);
                if (time.isValid())
                    candidates.push_back({time, entry.absoluteFilePath()});
            }
        }
        // Earlier recordings first, nearest first; then later ones, nearest first.
        std::sort(candidates.begin(), candidates.end(), [&](const Candidate &a, const Candidate &b) {
            // For a file of 12:00 and candidates of 11:00, 11:50, 12:10 and 13:00, the order is
            // 11:50, 11:00, 12:10, 13:00. A candidate with the same time counts as earlier and so
            // comes first.
            const bool aEarlier = a.time <= brokenTime;
            const bool bEarlier = b.time <= brokenTime;
            if (aEarlier != bEarlier)
                return aEarlier;
            return aEarlier ? b.time < a.time : a.time < b.time;
        });
        for (const Candidate &candidate : candidates) {
            // Inspecting and reading files is left until after the sort, so files are opened only
            // up to the first one that fits. A candidate that is damaged or cannot be read as a
            // reference is passed over without an error.
            if (MP4Damage::inspect(candidate.path).damaged())
                continue;
            MP4RepairReference reference;
            if (reference.read(candidate.path))
                return candidate.path;
        }
    }
    return {};
}

// Hands back the result it was given, so that callers can record the failure and return in one
// statement. The cause stored may differ from the one passed in.
RecordingRepair::Result RecordingRepair::fail(Result result, Cause cause, const QString &message)
{
    _error = message;
    // Whatever failed, a file that is no longer there says the card went with it: its folder,
    // the reference beside it and the room for the copy went too.
    _cause = !_brokenPath.isEmpty() && !QFileInfo::exists(_brokenPath) ? Cause::unreadable : cause;
    qCInfo(lcRepair) << "repair of" << _report.output << "stopped:" << message;
    return result;
}

RecordingRepair::Result RecordingRepair::repair(const QString &brokenPath, const QString &referencePath,
                                                const QString &outputPath)
{
    // Everything an earlier repair left behind is cleared first, so one object can be used again.
    // The output path is set before the first check because fail logs it.
    _report = RepairReport();
    _error.clear();
    _cause = Cause::none;
    _brokenPath = brokenPath;
    routeFFmpegLog();
    _report.output = outputPath.isEmpty() ? defaultOutputPath(brokenPath) : outputPath;

    const QFileInfo broken(brokenPath);
    if (!broken.isFile())
        return fail(Result::failed, Cause::unreadable, QStringLiteral("cannot read '%1'").arg(brokenPath));
    // exists() follows links and says false for a link whose target is gone, so the link itself is
    // asked about too; that name is taken as well.
    if (QFileInfo::exists(_report.output) || QFileInfo(_report.output).isSymLink())
        return fail(Result::failed, Cause::outputExists, QStringLiteral("'%1' already exists").arg(_report.output));
    if (QFileInfo(_report.output).absoluteFilePath() == broken.absoluteFilePath())
        return fail(Result::failed, Cause::cannotWrite, QStringLiteral("the repaired file cannot replace the original"));

    _report.damage = MP4Damage::inspect(brokenPath);
    switch (_report.damage.kind) {
    case MP4Damage::Kind::none:
        return fail(Result::nothingRecovered, Cause::nothingToRecover,
                    QStringLiteral("'%1' is not a damaged MP4 recording").arg(brokenPath));
    case MP4Damage::Kind::empty:
        return fail(Result::nothingRecovered, Cause::nothingToRecover, QStringLiteral("'%1' is empty").arg(brokenPath));
    case MP4Damage::Kind::notRecording:
        return fail(Result::nothingRecovered, Cause::nothingToRecover, QStringLiteral("'%1' is not an MP4 recording").arg(brokenPath));
    // A fragmented file carries its index in each fragment, so the complete ones can be kept as
    // they are and no reference is needed.
    case MP4Damage::Kind::cutFragment:
        return keepCompleteFragments(brokenPath);
    case MP4Damage::Kind::noIndex:
    case MP4Damage::Kind::partialIndex:
        break;
    }

    // A reference given by the caller is taken as it is; the search runs only when none was given.
    _report.reference = referencePath.isEmpty() ? findReference(brokenPath) : referencePath;
    if (_report.reference.isEmpty())
        return fail(Result::failed, Cause::noReference, QStringLiteral("no healthy recording of the same channel to take as the reference"));
    return rebuildIndex(brokenPath, _report.reference);
}

// Copies the first completeFragmentsEnd bytes unchanged, then reads the finished copy back to fill
// in the report.
RecordingRepair::Result RecordingRepair::keepCompleteFragments(const QString &brokenPath)
{
    QFile input(brokenPath);
    if (!input.open(QIODevice::ReadOnly))
        return fail(Result::failed, Cause::unreadable, QStringLiteral("cannot read '%1'").arg(brokenPath));
    const qint64 keep = _report.damage.completeFragmentsEnd;
    // Here this is the size of the whole file, not of the media data alone as in rebuildIndex.
    _report.mediaBytes = input.size();
    if (keep <= 0)
        return fail(Result::nothingRecovered, Cause::nothingToRecover, QStringLiteral("no fragment of '%1' is complete").arg(brokenPath));

    PendingFile output(_report.output);
    if (!output.open())
        return fail(Result::failed, Cause::cannotWrite, QStringLiteral("cannot write beside '%1'").arg(_report.output));
    // With 10 MiB to keep, the pieces are 4, 4 and 2 MiB. The count goes by what was really read,
    // so a shorter read only means another round.
    for (qint64 copied = 0; copied < keep;) {
        const QByteArray piece = input.read(std::min(kWritePiece, keep - copied));
        // An empty piece means a read error or a file that now ends before the part to keep, which
        // is the source's fault; otherwise the write failed. The two get different causes.
        if (piece.isEmpty() || !output.write(piece))
            return fail(Result::failed, piece.isEmpty() ? Cause::unreadable : Cause::cannotWrite,
                        QStringLiteral("cannot copy '%1'").arg(brokenPath));
        copied += piece.size();
    }
    if (!output.commit())
        return fail(Result::failed, Cause::cannotWrite, QStringLiteral("cannot write '%1'").arg(_report.output));

    // The copy is already in place, so this only gathers figures: if it cannot be read back, the
    // sample counts and durations stay at zero and the result is still repaired.
    MP4Reader reader;
    if (reader.readFile(_report.output) == 0) {
        const double videoScale = reader.videoTimeScale;
        const double audioScale = reader.audioTimeScale;
        double videoEnd = 0;
        double audioEnd = 0;
        for (const MP4Frame &frame : reader.readFrames()) {
            if (frame.type == MP4Frame::kVideo) {
                ++_report.videoSamples;
                _report.keyFrames += frame.keyFrame;
                // The largest time is kept, not the last one seen, so the result does not depend
                // on the order in which frames are listed.
                videoEnd = std::max(videoEnd, frame.timestamp);
            } else {
                ++_report.audioSamples;
                audioEnd = std::max(audioEnd, frame.timestamp);
            }
        }
        // The last sample's own duration counts too.
        if (_report.videoSamples && videoScale > 0)
            _report.videoSeconds = videoEnd + reader.videoSampleDuration / videoScale;
        // If the last sound sample starts at 9.984 s and lasts 1024 units at 16000 a second, it
        // adds 0.064 s and the sound is 10.048 s long.
        if (_report.audioSamples && audioScale > 0)
            _report.audioSeconds = audioEnd + reader.audioSampleDuration / audioScale;
        _report.withSound = reader.hasAudio;
    }
    _report.recoveredBytes = keep;
    return Result::repaired;
}

// Works in steps that each need the one before: read the reference, walk the media data for
// samples, try a few pictures in a decoder, work out the display order, then write the file type
// box, the media data and the new index. The output is not opened until the samples have passed
// the trial, so a reference that does not fit leaves nothing on the disk.
RecordingRepair::Result RecordingRepair::rebuildIndex(const QString &brokenPath, const QString &referencePath)
{
    MP4RepairReference reference;
    if (!reference.read(referencePath))
        return fail(Result::failed, Cause::badReference, QStringLiteral("reference '%1': %2").arg(referencePath, reference.error()));
    _report.withSound = reference.audio.present;

    QFile input(brokenPath);
    if (!input.open(QIODevice::ReadOnly))
        return fail(Result::failed, Cause::unreadable, QStringLiteral("cannot read '%1'").arg(brokenPath));
    // Read, never mapped: a card pulled or a file cut during the repair is a read that comes up
    // short, not a signal that takes the program down.
    const QString changed = QStringLiteral("'%1' could not be read to its end; was the card removed?").arg(brokenPath);
    // Gives an empty array when the seek fails and may give fewer bytes than asked for, so callers
    // compare sizes before they use the data.
    const auto readAt = [&input](qint64 at, qint64 count) {
        return input.seek(at) ? input.read(count) : QByteArray();
    };

    const MP4Damage &damage = _report.damage;
    const QByteArray mdatHead = readAt(damage.mdatOffset, 8);
    // A box size of 1 means the real size follows the type as a 64-bit number, which makes the
    // header 16 bytes instead of 8.
    const qint64 headerSize = mdatHead.size() == 8 && qFromBigEndian<quint32>(mdatHead.constData()) == 1 ? 16 : 8;
    // A file cut inside the header has no media bytes; the limit keeps the begin from passing the
    // end and mediaBytes from going negative.
    const qint64 mediaBegin = std::min(damage.mdatOffset + headerSize, damage.mdatEnd);
    _report.mediaBytes = damage.mdatEnd - mediaBegin;

    // Stays null when the reference has no sound, when its codec is neither of fixed sample size
    // nor AAC, or when the AAC configuration is not one the finder handles. The walker gets a
    // plain pointer, so this object, declared before it, outlives it.
    std::unique_ptr<MP4AudioFrameFinder> sound;
    if (reference.audio.present) {
        if (reference.audio.fixedSampleSize > 0) {
            sound = std::make_unique<MP4FixedSizeFrameFinder>(reference.audio.fixedSampleSize);
        } else if (reference.audio.codec == QLatin1String("mp4a")) {
            auto aac = std::make_unique<AacFrameFinder>(reference.audioConfig);
            if (aac->isValid())
                sound = std::move(aac);
        }
    }
    MP4MdatWalker walker(reference, sound.get());
    MP4MdatWalk walk;
    qint64 walked = mediaBegin;
    const qint64 lookahead = walker.lookahead();
    for (const auto &[begin, end] : dataExtents(input.handle(), mediaBegin, damage.mdatEnd)) {
        // The extent goes through in windows, each with room past its stop for a sample that
        // starts before the stop to end.
        for (qint64 at = begin; at < end;) {
            // For an extent of 80 MiB from 0, the first window stops at 32 MiB but holds lookahead
            // bytes more. The next window starts where the walk stopped, not at a fixed step, so a
            // sample across the border is neither cut nor taken twice. Once the window reaches the
            // end of the extent, the stop is that end.
            const qint64 dataEnd = std::min(end, at + kWalkWindow + lookahead);
            const qint64 stop = dataEnd == end ? end : at + kWalkWindow;
            const QByteArray window = readAt(at, dataEnd - at);
            if (window.size() != dataEnd - at)
                return fail(Result::failed, Cause::unreadable, changed);
            MP4MdatWalk part = walker.walk(reinterpret_cast<const uchar *>(window.constData()), at, at, stop, dataEnd);
            walk.samples.insert(walk.samples.end(), part.samples.begin(), part.samples.end());
            walk.videoSamples += part.videoSamples;
            walk.audioSamples += part.audioSamples;
            walk.skippedBytes += part.skippedBytes;
            walk.resyncs += part.resyncs;
            // Moves on by at least one byte, so a walk that stops where it began cannot loop
            // forever.
            at = std::max(part.stoppedAt, at + 1);
        }
        // Holes count as skipped bytes. With media from 100 to 12000 and extents [100, 4096) and
        // [8192, 10000), this adds 0 and then 4096, and the line after the loop adds the last
        // 2000. Without any extent, that line counts the whole media data.
        walk.skippedBytes += begin - walked;
        walked = end;
    }
    walk.skippedBytes += damage.mdatEnd - walked;
    _report.skippedBytes = walk.skippedBytes;
    _report.resyncs = walk.resyncs;
    if (walk.videoSamples == 0)
        return fail(Result::nothingRecovered, Cause::nothingToRecover,
                    QStringLiteral("no whole picture of the reference's kind in '%1'").arg(brokenPath));
    if (!picturesDecodeWithReference(reference, input, walk.samples))
        return fail(Result::nothingRecovered, Cause::badReference,
                    QStringLiteral("the pictures of '%1' do not decode with the reference's settings; "
                                   "take a recording of the same camera and channel")
                        .arg(brokenPath));

    // B-frames are stored before the pictures shown ahead of them; the new index says so.
    const PictureOrder order = PictureOrder::of(reference, input, walk.samples);

    // The broken file's own first box is preferred when its size is at least 8 and it fits whole
    // in the bytes read before the media data; otherwise the reference's file type box is used.
    QByteArray fileType = reference.fileType;
    if (damage.mdatOffset >= 8) {
        const QByteArray own = readAt(0, std::min(kMaxFileTypeBox, damage.mdatOffset));
        const qint64 ownSize = own.size() >= 8 ? qFromBigEndian<quint32>(own.constData()) : 0;
        if (ownSize >= 8 && ownSize <= own.size())
            fileType = own.left(int(ownSize));
    }
    qint64 mediaSize = 0;
    for (const MP4RecoveredSample &sample : walk.samples)
        mediaSize += sample.size;
    // The 32-bit size field covers the 8 header bytes too. Media of 4294967287 bytes still fits,
    // as the sum is exactly 0xFFFFFFFF; one byte more needs the long header, with 1 in the short
    // field and the media size plus 16 in the 64-bit one.
    const bool largeMdat = mediaSize + 8 > qint64(0xFFFFFFFF);
    QByteArray mdatHeader;
    {
        char raw[16];
        if (largeMdat) {
            qToBigEndian(quint32(1), raw);
            std::memcpy(raw + 4, "mdat", 4);
            qToBigEndian(quint64(mediaSize + 16), raw + 8);
            mdatHeader = QByteArray(raw, 16);
        } else {
            qToBigEndian(quint32(mediaSize + 8), raw);
            std::memcpy(raw + 4, "mdat", 4);
            mdatHeader = QByteArray(raw, 8);
        }
    }
    // Where the first sample will lie in the new file, which the index needs for its offsets: with
    // a file type box of 32 bytes and a short header it is 40. It holds only if exactly these two
    // pieces are written before the samples.
    const quint64 mediaStart = quint64(fileType.size() + mdatHeader.size());

    PendingFile output(_report.output);
    if (!output.open())
        return fail(Result::failed, Cause::cannotWrite, QStringLiteral("cannot write beside '%1'").arg(_report.output));
    bool written = output.write(fileType) && output.write(mdatHeader);
    // Samples that lie one after the other in the original go out in one write.
    for (size_t i = 0; written && i < walk.samples.size();) {
        // Joins neighbours into one run: samples at 1000 with 200 bytes, 1200 with 50 and 1300
        // with 80 give the runs [1000, 1250) and [1300, 1380). Bytes between runs are left out, so
        // the samples lie back to back in the copy, in the order of walk.samples.
        const qint64 start = walk.samples[i].offset;
        qint64 end = start + walk.samples[i].size;
        for (++i; i < walk.samples.size() && walk.samples[i].offset == end; ++i)
            end += walk.samples[i].size;
        for (qint64 at = start; written && at < end;) {
            const QByteArray piece = readAt(at, std::min(kWritePiece, end - at));
            // A short read would shift every later sample away from the place the index gives it,
            // so the repair stops here and the temporary file is dropped.
            if (piece.size() != std::min(kWritePiece, end - at))
                return fail(Result::failed, Cause::unreadable, changed);
            written = output.write(piece);
            at += piece.size();
        }
    }
    // The index goes after the media data. It is built from the same sample list, in the same
    // order, as the bytes just written.
    written = written
        && output.write(MP4MovieWriter::movie(reference, walk.samples, mediaStart, order.offsets, order.delay));
    if (!written || !output.commit())
        return fail(Result::failed, Cause::cannotWrite, QStringLiteral("cannot write '%1'").arg(_report.output));

    for (const MP4RecoveredSample &sample : walk.samples) {
        if (sample.video)
            _report.keyFrames += sample.keyFrame;
    }
    _report.videoSamples = walk.videoSamples;
    _report.audioSamples = reference.audio.present ? walk.audioSamples : 0;
    // Assumes every picture lasts as long as the reference's: 250 pictures of 3600 units at 90000
    // a second make 10 s. The conversion to double comes first so that the division keeps its
    // fraction.
    _report.videoSeconds = double(walk.videoSamples) * reference.video.sampleDuration / reference.video.timeScale;
    if (reference.audio.present)
        _report.audioSeconds = double(walk.audioSamples) * reference.audio.sampleDuration / reference.audio.timeScale;
    // Counts the samples' bytes alone, without the boxes written around them.
    _report.recoveredBytes = mediaSize;
    qCInfo(lcRepair) << "repaired" << brokenPath << "into" << _report.output << "with" << referencePath;
    return Result::repaired;
}
