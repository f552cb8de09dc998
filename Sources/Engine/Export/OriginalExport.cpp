/*
 * Plans the export, then stages a front copy, a rear copy, telemetry files and two checksum lists,
 * and publishes them together at the end. A queue hashes the sources first and then each staged
 * file in the order it is added, and the checksum step pairs digests with names by that order
 * alone. Every step returns false on failure or cancel, which skips the steps after it, the
 * publishing included. The sources are stamped during planning and compared again before and after
 * the checksums.
 */
#include "OriginalExport.h"

#include "CameraUserData.h"
#include "CNumbers.h"
#include "DigestQueue.h"
#include "ExportLog.h"
#include "ExportNames.h"
#include "RecFileManager.h"
#include "RecordingLength.h"
#include "SpanRemux.h"
#include "StagedFiles.h"
#include "TelemetryFormats.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <limits>
#include <sys/stat.h>

namespace {

// Telemetry slots are counted in microseconds of the piece's own time.
constexpr double kTelemetryTicks = 1e6;

// What a source file was when the export began; a file pulled out or changed meanwhile differs.
struct SourceStamp {
    QString path;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};

    // None when the path cannot be reached or is not a regular file.
    static std::optional<SourceStamp> of(const QString &path)
    {
        struct stat info {};
        if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
            return std::nullopt;
        return SourceStamp{path, info.st_dev, info.st_ino, info.st_size, info.st_mtim};
    }
    // Takes a fresh stamp and compares it; a file that is gone counts as changed. Device and inode
    // catch another file put under the same name, even one of equal size.
    bool unchanged() const
    {
        const auto now = of(path);
        return now && now->device == device && now->inode == inode && now->size == size
            && now->modified.tv_sec == modified.tv_sec && now->modified.tv_nsec == modified.tv_nsec;
    }
};

// The fraction done and an estimate of the time left from the pace so far, told at most every
// tenth of a second. The work is counted in bytes: those copied, and those hashed meanwhile.
class Meter
{
public:
    // The total is at least 1 because the fraction divides by it. progress and digests are held by
    // reference and must outlive the meter.
    Meter(const ExportProgress &progress, const DigestQueue &digests, qint64 total)
        : _progress(progress), _digests(digests), _total(std::max<qint64>(total, 1))
    {
        _clock.start();
    }
    // Bytes copied so far in the current copy.
    void copying(qint64 bytes) { tell(_copied + bytes); }
    // Called once a copy is whole. Its bytes join the base, since the next copy counts from zero
    // again.
    void copied(qint64 bytes) { _copied += bytes; }
    void tell() { tell(_copied); }
    qint64 copiedBytes() const { return _copied; }

private:
    void tell(qint64 copied)
    {
        const qint64 done = copied + _digests.bytesHashed();
        // Calls within 100 ms of the last report are dropped, except once the work is done, so the
        // end is not swallowed.
        if (_clock.elapsed() - _lastTold < 100 && done < _total)
            return;
        _lastTold = _clock.elapsed();
        // The total is an estimate, so the done bytes can pass it; the clamp holds the fraction at
        // 1.
        const double fraction = std::clamp(double(done) / double(_total), 0.0, 1.0);
        const double elapsed = _clock.elapsed() / 1000.0;
        // A quarter done after 10 s leaves 10 * 0.75 / 0.25 = 30 s. Up to 2 % the pace says too
        // little, and -1 stands for no estimate.
        const double left = fraction > 0.02 ? elapsed * (1 - fraction) / fraction : -1;
        _progress.tell(fraction, left);
    }

    const ExportProgress &_progress;
    const DigestQueue &_digests;
    const qint64 _total;
    qint64 _copied = 0;
    // Far enough in the past that the first call reports at once.
    qint64 _lastTold = -1000;
    QElapsedTimer _clock;
};

class OriginalExport
{
public:
    OriginalExport(const ExportRequest &request, const ExportProgress &progress)
        : _request(request), _progress(progress), _files(request.directory)
    {
    }
    ExportResult run();

private:
    // Keeps the first error, as later ones tend to follow from it. The false it returns lets a
    // caller fail in one statement.
    bool fail(const QString &error)
    {
        if (_result.error.isEmpty())
            _result.error = error;
        return false;
    }
    // Asked between steps. It records the cancel in the result as well as answering, and fail's
    // false is turned round to give true.
    bool cancelled()
    {
        if (_progress.cancelled()) {
            _result.cancelled = true;
            return !fail(QStringLiteral("cancelled"));
        }
        return false;
    }
    bool plan();
    bool copyChannel(bool rear, Meter &meter);
    bool writeTelemetry();
    bool writeSums(Meter &meter);
    // Stages a small file of its own, at *staged when asked; the digests do not cover it unless
    // the caller adds it.
    bool writeFile(const QString &name, const QByteArray &bytes, QString *staged = nullptr);
    bool sourcesUnchanged();

    const ExportRequest &_request;
    const ExportProgress &_progress;
    StagedFiles _files;
    ExportResult _result;
    // Made only once the plan holds. Declared after _files, so it is destroyed first: the hashing
    // thread has ended before the staged files' owner goes.
    std::unique_ptr<DigestQueue> _digests;

    QList<double> _starts;
    QList<double> _lengths;
    QList<int> _used;  // the pieces the span touches
    QString _stem;     // the first piece's name and the span
    QString _rearStem;
    // In the order they are queued for hashing: for each used piece its front, then its rear if it
    // has one.
    QList<SourceStamp> _sources;
    QString _frontCopy;  // the temporary path of the front copy
    QString _frontName;
    // Written files, temporary path and final name, in order.
    QList<std::pair<QString, QString>> _written;
};

// Checks the request and fills in the piece times, used pieces, name stems and source stamps that
// the later steps read. It writes nothing, so a refusal here leaves the destination as it was.
bool OriginalExport::plan()
{
    if (_request.pieces.isEmpty())
        return fail(QStringLiteral("no recording to export"));
    // Written as a negation so that a start that is not a number is refused too.
    if (!(_request.from >= 0) || (_request.to >= 0 && _request.to <= _request.from))
        return fail(QStringLiteral("the span from %1 to %2 s is empty").arg(_request.from).arg(_request.to));
    const QFileInfo directory(_request.directory);
    if (!directory.isDir() || !directory.isWritable())
        return fail(QStringLiteral("cannot write in %1").arg(_request.directory));

    // Every piece is measured, used or not, because each start is the sum of the lengths before
    // it.
    double start = 0;
    for (const ExportPiece &piece : _request.pieces) {
        if (!QFileInfo(piece.front).isFile())
            return fail(QStringLiteral("cannot read %1: no such file").arg(piece.front));
        const double length = recordingSeconds(piece.front);
        if (!(length > 0))
            return fail(QStringLiteral("cannot tell how long %1 runs").arg(QFileInfo(piece.front).fileName()));
        _starts.append(start);
        _lengths.append(length);
        start += length;
    }
    const double end = _request.to < 0 ? start : _request.to;
    for (int i = 0; i < _request.pieces.size(); ++i) {
        // Touching ends do not count. With three pieces of 60 s and a span from 50 to 120, pieces
        // 0 and 1 are used; piece 2 starts at 120 and is left out.
        if (_starts[i] < end && _starts[i] + _lengths[i] > _request.from)
            _used.append(i);
    }
    if (_used.isEmpty())
        return fail(QStringLiteral("the span from %1 to %2 s lies past the end of the recordings (%3 s)")
                        .arg(_request.from).arg(end).arg(start));

    // An end past the recordings is cut to their length, so the name does not promise more than
    // there is.
    const QString span = exportSpanText(_request.from, std::min(end, start));
    // Both channels are named after the first recording, from whose start the span counts.
    _stem = QFileInfo(_request.pieces.first().front).completeBaseName() + QLatin1Char('_') + span;
    if (!_request.pieces.first().rear.isEmpty())
        _rearStem = QFileInfo(_request.pieces.first().rear).completeBaseName() + QLatin1Char('_') + span;
    // If the first recording has no rear file, the first used piece that has one names the rear
    // copy.
    for (const int i : _used) {
        const ExportPiece &piece = _request.pieces[i];
        if (!piece.rear.isEmpty() && _rearStem.isEmpty())
            _rearStem = QFileInfo(piece.rear).completeBaseName() + QLatin1Char('_') + span;
        for (const QString &path : {piece.front, piece.rear}) {
            if (path.isEmpty())
                continue;
            const auto stamp = SourceStamp::of(path);
            if (!stamp)
                return fail(QStringLiteral("cannot read %1: no such file").arg(path));
            _sources.append(*stamp);
        }
    }
    // Front and rear files may share a name in different folders; the copies land in one folder
    // and need two names.
    if (_rearStem == _stem)
        _rearStem += QStringLiteral("_rear");

    // A name already taken ends the export before any work; the final moves check again.
    const QString suffix = QLatin1Char('.') + QFileInfo(_request.pieces[_used.first()].front).suffix().toLower();
    QStringList names{_stem + suffix, _stem + QStringLiteral(".gpx"), _stem + QStringLiteral(".kml"),
                      _stem + QStringLiteral(".card-SHA256SUMS"), _stem + QStringLiteral(".SHA256SUMS")};
    if (!_rearStem.isEmpty())
        names.append(_rearStem + suffix);
    for (const QString &name : std::as_const(names)) {
        if (QFileInfo::exists(QDir(_request.directory).filePath(name)))
            return fail(QStringLiteral("%1 already exists in %2; nothing was written").arg(name, _request.directory));
    }
    return true;
}

// Copies one channel of the used pieces into a staged file, adds the camera's box to an MP4 and
// queues the file for hashing. A span without files for the channel is a success that writes
// nothing.
bool OriginalExport::copyChannel(bool rear, Meter &meter)
{
    QList<RemuxPiece> pieces;
    QList<int> pieceOf;
    for (const int i : std::as_const(_used)) {
        const QString &path = rear ? _request.pieces[i].rear : _request.pieces[i].front;
        // The other pieces keep their own start times, so a rear file missing between two others
        // leaves a gap instead of pulling the later pictures forward.
        if (path.isEmpty())
            continue;
        pieces.append({path, _starts[i], _lengths[i]});
        pieceOf.append(i);
    }
    if (pieces.isEmpty())
        return true;

    const QString suffix = QLatin1Char('.') + QFileInfo(pieces.first().path).suffix().toLower();
    const QString name = (rear ? _rearStem : _stem) + suffix;
    QString error;
    const QString temporary = _files.stage(name, &error);
    if (temporary.isEmpty())
        return fail(error);
    const RemuxResult copy = SpanRemux::remux(
        pieces, _request.from, _request.to, temporary, [&](qint64 bytes) { meter.copying(bytes); }, _progress.cancel);
    if (!copy.ok) {
        _result.cancelled = copy.cancelled;
        return fail(copy.error);
    }
    meter.copied(copy.bytes);
    // The front copy sets the span reported to the caller and is the one the telemetry is read
    // from.
    if (!rear) {
        _result.from = copy.from;
        _result.to = copy.to;
        _frontCopy = temporary;
        _frontName = name;
    }

    // The camera's box, over the same span, after the movie as the camera writes it.
    if (suffix == QLatin1String(".mp4")) {
        std::optional<CameraUserData> kept;
        // Each part gives the stretch copied from one piece, in that piece's own time. Its
        // telemetry is cut to that stretch and joined to the earlier ones; a piece without a box
        // adds nothing.
        for (const RemuxedPart &part : copy.parts) {
            const auto box = CameraUserData::read(pieces[part.piece].path);
            if (!box)
                continue;
            // 2.5 s becomes 2500000 ticks, rounded to the nearest so that floating-point error
            // does not drop one.
            const auto ticks = [](double seconds) { return qint64(std::llround(seconds * kTelemetryTicks)); };
            const CameraUserData span = box->span(ticks(part.from), ticks(part.to), ticks(pieces[part.piece].length));
            if (kept)
                kept->append(span);
            else
                kept = span;
        }
        if (kept) {
            // Appending leaves the finished movie untouched. This must come before the file is
            // queued, or the digest would miss the box; the flush matters because the hashing
            // thread opens the file for itself.
            QFile file(temporary);
            if (!file.open(QIODevice::Append) || file.write(kept->box()) < 0 || !file.flush())
                return fail(QStringLiteral("cannot write %1: %2").arg(name, file.errorString()));
        }
    }
    // The list and the queue must grow together, one entry each and in the same order, for the
    // checksums to match their names.
    _written.append({temporary, name});
    _digests->add(temporary);
    return true;
}

// Reads the fixes back from the staged front copy, box included, so they cover the copied span and
// not the whole recordings. Must run after the front channel; without a front copy there is
// nothing to do.
bool OriginalExport::writeTelemetry()
{
    if (_frontCopy.isEmpty())
        return true;
    // The reference time comes from the final name, as the temporary path is not the one to parse.
    const QDateTime reference = RecFileManager().ParserFileName(_frontName)->recTime();
    RecordingTelemetry telemetry = readRecordingTelemetry(_frontCopy, reference);
    telemetry.name = _frontName;
    const std::pair<const char *, QByteArray> files[] = {{".gpx", telemetryGpx(telemetry)},
                                                          {".kml", telemetryKml(telemetry)}};
    for (const auto &[suffix, bytes] : files) {
        const QString name = _stem + QLatin1String(suffix);
        QString temporary;
        if (!writeFile(name, bytes, &temporary))
            return false;
        _written.append({temporary, name});
        _digests->add(temporary);
    }
    return true;
}

// A short write counts as a failure, and the flush brings a full disk to light here while the
// export can still stop.
bool OriginalExport::writeFile(const QString &name, const QByteArray &bytes, QString *staged)
{
    QString error;
    const QString temporary = _files.stage(name, &error);
    if (temporary.isEmpty())
        return fail(error);
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush())
        return fail(QStringLiteral("cannot write %1: %2").arg(name, file.errorString()));
    if (staged)
        *staged = temporary;
    return true;
}

bool OriginalExport::writeSums(Meter &meter)
{
    // Two files in sha256sum's own format, each checked where its files lie with sha256sum -c:
    // the sources' in the card's folder, the export's here. The second holds the first, so the
    // check here covers it too.
    const auto digests = _digests->finish([&meter] { meter.tell(); });
    if (!digests) {
        // A cancel also ends the hashing without digests, so it is ruled out before a read error
        // is reported.
        if (cancelled())
            return false;
        return fail(QStringLiteral("cannot read %1 to its end; was the card taken out?").arg(_digests->failedPath()));
    }
    const QString cardName = _stem + QStringLiteral(".card-SHA256SUMS");
    const QString name = _stem + QStringLiteral(".SHA256SUMS");
    // Digest, two spaces and name, with the name in the bytes the file system uses.
    const auto line = [](const QByteArray &digest, const QString &file) {
        return digest + "  " + QFile::encodeName(file) + '\n';
    };

    QByteArray card = "# SHA-256 of the source recordings as they are on the camera's card.\n"
                      "# Check them in the card's Record folder:\n"
                      "#   sha256sum -c " + QFile::encodeName(cardName) + "\n";
    // i runs on from the sources into the written files. With two pieces of two channels, digests
    // 0 to 3 are the sources and 4 to 7 the front copy, rear copy, GPX and KML.
    int i = 0;
    for (; i < _sources.size() && i < digests->size(); ++i)
        card += line(digests->at(i), QFileInfo(_sources[i].path).fileName());

    QByteArray here = "# SHA-256 of every file this export wrote. Check them in this folder:\n"
                      "#   sha256sum -c " + QFile::encodeName(name) + "\n";
    for (const auto &[path, written] : std::as_const(_written)) {
        if (i < digests->size())
            here += line(digests->at(i++), written);
    }
    // The card list was not queued, so it is hashed from memory; its text must be complete by this
    // line.
    here += line(QCryptographicHash::hash(card, QCryptographicHash::Sha256).toHex(), cardName);
    return writeFile(cardName, card) && writeFile(name, here);
}

bool OriginalExport::sourcesUnchanged()
{
    for (const SourceStamp &source : std::as_const(_sources)) {
        if (!source.unchanged())
            return fail(QStringLiteral("%1 went away or changed while it was exported; was the card taken out?")
                            .arg(QFileInfo(source.path).fileName()));
    }
    return true;
}

// Runs the steps in order and publishes only when all of them succeeded. On an early return the
// result carries the first error and no files.
ExportResult OriginalExport::run()
{
    if (!plan())
        return _result;

    // The sources are hashed while the copies are written, each copy as soon as it is whole.
    _digests = std::make_unique<DigestQueue>(_progress.cancel);
    qint64 sourceBytes = 0;
    for (const SourceStamp &source : std::as_const(_sources)) {
        sourceBytes += source.size;
        _digests->add(source.path);
    }
    qint64 spanBytes = 0;
    // An open end becomes infinity, so the minimum below picks each piece's own end.
    const double end = _request.to < 0 ? std::numeric_limits<double>::infinity() : _request.to;
    for (const int i : std::as_const(_used)) {
        // The part of the piece inside the span: for a piece from 60 to 120 and a span from 50 to
        // 90 it is (90 - 60) / 60 = 0.5.
        const double share = (std::min(end, _starts[i] + _lengths[i]) - std::max(_request.from, _starts[i])) / _lengths[i];
        for (const QString &path : {_request.pieces[i].front, _request.pieces[i].rear})
            spanBytes += path.isEmpty() ? 0 : qint64(QFileInfo(path).size() * std::clamp(share, 0.0, 1.0));
    }
    // Span bytes count twice, once copied and once hashed; sources are hashed whole. Two 100 MB
    // sources half covered give 200 + 2 * 100 = 400 MB.
    Meter meter(_progress, *_digests, sourceBytes + 2 * spanBytes);
    meter.tell();

    QElapsedTimer clock;
    clock.start();
    // The step has already run as the argument when this body starts, so the restart reads its
    // time and sets the clock for the next.
    const auto step = [&clock](const char *what, bool ok) {
        qCDebug(lcExport, "%s: %lld ms", what, clock.restart());
        return ok;
    };
    // The first source check stops early, before the wait for the digests; the second catches a
    // change made while the hashing was still reading.
    const bool ok = step("front", copyChannel(false, meter)) && !cancelled() && step("rear", copyChannel(true, meter))
        && !cancelled() && step("telemetry", writeTelemetry()) && sourcesUnchanged()
        && step("sums", writeSums(meter)) && sourcesUnchanged() && !cancelled();
    if (!ok)
        return _result;
    QString error;
    const bool published = _files.publish(&error);
    step("publish", published);
    if (!published) {
        fail(error);
        return _result;
    }
    _result.files = _files.finalPaths();
    _result.ok = true;
    // Goes past the meter, whose estimated total may not have been reached.
    _progress.tell(1, 0);
    qCInfo(lcExport) << "exported" << _result.from << "to" << _result.to << "s into" << _result.files;
    return _result;
}

}  // namespace

ExportResult exportOriginal(const ExportRequest &request, const ExportProgress &progress)
{
    const CNumbers cNumbers;
    // The object lasts for this one call, and its end joins the hashing thread before the caller
    // gets the result.
    return OriginalExport(request, progress).run();
}
