/*
 * Composes the pieces of a requested span into one video file. exportComposite plans the spans and
 * stages a file; compose opens the writer from the first piece and then runs one PieceRun per
 * span, in order. A PieceRun decodes the front, sends front and rear pictures through one filter
 * and the front's sound through another, and hands the results to the writer. The pieces share one
 * CompositeRun, and each is placed on the common time line at its span's offset. Errors travel as
 * text, empty meaning success, and the staged file is published only when the whole run is done.
 */
#include "CompositeExport.h"

#include "CNumbers.h"
#include "CompositeFilters.h"
#include "CompositeGraph.h"
#include "CompositeOverlayText.h"
#include "CompositeSource.h"
#include "CompositeSpan.h"
#include "CompositeWriter.h"
#include "FFmpegLog.h"
#include "StagedFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <cmath>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

namespace {

struct FrameFree {
    void operator()(AVFrame *frame) const { av_frame_free(&frame); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;

// A front shorter than its index says by more than this was cut off while it was read.
constexpr double kEndSlack = 1.0;
// Sound that resumes later than this after the last sample leaves silence in between.
constexpr double kSoundGapSeconds = 0.1;
// The progress callback runs at most this often.
constexpr qint64 kReportEveryMs = 100;

// cancelled stays apart from failed because it carries no error text; exportComposite supplies the
// message.
enum class Outcome { done, cancelled, failed };

// What runs through every piece: the writer, the time line and the progress.
struct CompositeRun {
    const ExportRequest &request;
    const ExportProgress &progress;
    CompositeWriter writer;
    QSize size;
    // Length of the whole composite, the divisor for the progress fraction.
    double spanSeconds = 0;
    QElapsedTimer clock;
    // Starts one interval in the past, so the first report is not held back.
    qint64 lastReportMs = -kReportEveryMs;
    QString error;

    // done is in seconds on the composite's time line, not within the piece.
    void tell(double done)
    {
        const qint64 now = clock.elapsed();
        if (now - lastReportMs < kReportEveryMs)
            return;
        const double fraction = std::clamp(done / spanSeconds, 0.0, 1.0);
        // Nothing to say until the first picture that takes time has been written.
        if (fraction <= 0)
            return;
        lastReportMs = now;
        // The time left assumes the pace so far: 10 s spent at fraction 0.25 gives 10 * 0.75 /
        // 0.25 = 30 s.
        progress.tell(fraction, now / 1000.0 * (1 - fraction) / fraction);
    }
};

// One piece decoded, composed and written; run.error says why when it fails.
class PieceRun
{
public:
    PieceRun(CompositeRun &run, const CompositePieceSpan &span) : _run(run), _span(span) {}

    Outcome run();

private:
    QString openSources();
    QString writeSound(AVFrame *decoded);
    QString pullPictures(double &done);
    bool takeRearUpTo(double seconds);

    CompositeRun &_run;
    const CompositePieceSpan &_span;
    CompositeSource _front;
    // Null when the piece has no usable rear; the filter graph then has a single input.
    std::unique_ptr<CompositeSource> _rear;
    CompositePictureFilter _pictures;
    CompositeSoundFilter _sound;
    bool _withSound = false;
    FramePtr _frame{av_frame_alloc()};
    FramePtr _rearFrame{av_frame_alloc()};
    FramePtr _filtered{av_frame_alloc()};
    FramePtr _soundOut{av_frame_alloc()};
    // A decoded rear picture waits in _rearFrame because it is too late for the current front
    // picture.
    bool _rearHeld = false;
    // The rear has ended or reached the span's end, so nothing more is read from it.
    bool _rearDone = false;
    // Tolerance for comparing picture times with each other and with the span's ends; openSources
    // sets it from the front's frame rate.
    double _halfFrame = 1.0 / 60;
    // Where this piece's sound must end, in samples from the start of the composite.
    int64_t _soundEnd = 0;
};

// Opens and seeks the sources, then builds the filters from what they turned out to hold. The
// front and the filters must succeed; only the rear may fail without failing the piece.
QString PieceRun::openSources()
{
    const ExportPiece &piece = _run.request.pieces[_span.piece];
    QString error = _front.open(piece.front, true);
    if (error.isEmpty())
        error = _front.seek(_span.from);
    if (!error.isEmpty())
        return error;
    const AVRational rate = _front.frameRate();
    // At 30 pictures a second this is 0.5 * 1 / 30, about 0.0167 s.
    _halfFrame = 0.5 * rate.den / rate.num;
    // A rear that is missing or cannot be read leaves the front alone for this piece.
    if (!piece.rear.isEmpty()) {
        _rear = std::make_unique<CompositeSource>();
        if (!_rear->open(piece.rear, false).isEmpty() || !_rear->seek(_span.from).isEmpty())
            _rear.reset();
    }

    CompositeGraphSpec spec;
    spec.layout = _run.request.layout;
    spec.size = _run.size;
    // Has to agree with the rear passed to _pictures.open below, since the graph text and the
    // sources must have the same inputs.
    spec.withRear = _rear != nullptr;
    spec.mirrorRear = _run.request.mirrorRear;
    if (_run.request.overlay) {
        const CompositeOverlayText text(piece.front, _span.pieceSeconds, _run.request.speedUnit);
        spec.overlayFirstText = text.lineAt(_span.from);
        spec.overlayCommands = text.commands(_span.from, _span.to);
    }
    error = _pictures.open(compositeFilterGraph(spec), _front.picture(), _front.pictureTimeBase(),
                           _rear ? _rear->picture() : nullptr, _rear ? _rear->pictureTimeBase() : AVRational{1, 1});
    // A front without sound leaves _withSound false, and run fills the piece's time with silence.
    if (error.isEmpty() && _front.sound()) {
        error = _sound.open(_front.sound(), _run.writer.sampleRate(), _run.writer.channelLayout());
        _withSound = error.isEmpty();
    }
    return error;
}

// Converts one decoded sound frame and writes the part that falls inside the piece. Runs as a
// callback while the front is read for pictures.
QString PieceRun::writeSound(AVFrame *decoded)
{
    const double seconds = _front.soundSeconds(decoded) - _span.from;
    // Drops a frame that ends before the span. With from = 10, 1024 samples at 48000 Hz last 0.021
    // s: a frame at 9.95 goes, one at 9.99 stays because it reaches past 10.
    if (seconds + double(decoded->nb_samples) / decoded->sample_rate < 0)
        return {};
    // Counted in samples from the span's start, the time base the sound filter is opened with.
    decoded->pts = std::llround(seconds * decoded->sample_rate);
    QString error = _sound.push(decoded);
    CompositeWriter &writer = _run.writer;
    const int rate = writer.sampleRate();
    while (error.isEmpty() && _sound.pull(_soundOut.get()) == 1) {
        // Placed by its own time: overlaps at the piece's start are cut, a real gap stays silent.
        const int64_t at = std::llround(_span.offset * rate) + _soundOut->pts;
        // With 48000 samples written and a frame placed at 47500, the first 500 are skipped. At
        // 48000 Hz a gap over 4800 samples is filled with silence; after a smaller one the frame
        // follows on directly.
        int64_t skip = 0;
        if (at < writer.soundSamples())
            skip = writer.soundSamples() - at;
        else if (at - writer.soundSamples() > std::llround(kSoundGapSeconds * rate))
            error = writer.writeSound(nullptr, 0, int(at - writer.soundSamples()));
        // Also limited by the room left in the piece, so sound from beyond the span does not run
        // into the next one.
        const int64_t count = std::min<int64_t>(_soundOut->nb_samples - skip, _soundEnd - writer.soundSamples());
        if (error.isEmpty() && count > 0 && skip < _soundOut->nb_samples)
            error = writer.writeSound(_soundOut.get(), int(skip), int(count));
        av_frame_unref(_soundOut.get());
    }
    return error;
}

// Feeds the filter the rear pictures due by the given front time, keeping the first later one for
// the next call. Returns false with run.error set on failure; a rear that simply ends is no
// failure.
bool PieceRun::takeRearUpTo(double seconds)
{
    while (_rear && !_rearDone) {
        if (!_rearHeld) {
            // The empty callback discards the rear's sound; the composite carries only the
            // front's.
            const int result = _rear->nextPicture(_rearFrame.get(), [](AVFrame *) {});
            if (result < 0) {
                _run.error = _rear->error();
                return false;
            }
            if (result == 0) {
                _rearDone = true;
                break;
            }
            _rearHeld = true;
        }
        const double at = _rear->pictureSeconds(_rearFrame.get());
        // A picture within half a frame of the end counts as past it: at 30 a second and to = 20,
        // one at 19.99 is left out.
        if (at >= _span.to - _halfFrame) {
            _rearDone = true;
            av_frame_unref(_rearFrame.get());
            _rearHeld = false;
            break;
        }
        // For a front picture at 1.000 and half a frame of 0.0167, a rear at 1.010 is taken now
        // and one at 1.033 is held.
        if (at > seconds + _halfFrame)
            break;
        _rearHeld = false;
        if (at < _span.from - _halfFrame) {
            av_frame_unref(_rearFrame.get());
            continue;
        }
        // Both inputs count from the span's start, each in its own time base, so the filter can
        // match them: 0.5 s in units of 1/30000 is 15000.
        _rearFrame->pts = std::llround((at - _span.from) / av_q2d(_rear->pictureTimeBase()));
        const QString error = _pictures.push(1, _rearFrame.get());
        if (!error.isEmpty()) {
            _run.error = error;
            return false;
        }
    }
    return true;
}

// Writes the pictures the filter has ready and moves done to the last one written. The loop stops
// alike when the filter wants more input, has ended or has failed.
QString PieceRun::pullPictures(double &done)
{
    const double timeBase = av_q2d(_pictures.outputTimeBase());
    while (_pictures.pull(_filtered.get()) == 1) {
        // The filter's time starts at zero for each piece: at offset 60, a picture at 0.5 s lands
        // at 60.5 s.
        const double at = _span.offset + double(_filtered->pts) * timeBase;
        const QString error = _run.writer.writePicture(_filtered.get(), at);
        av_frame_unref(_filtered.get());
        if (!error.isEmpty())
            return error;
        done = at;
    }
    return {};
}

// The front drives the loop: each of its pictures first brings in the rear pictures due by then,
// then goes into the filter, and the output is written at once. Afterwards the filters are drained
// and the sound is filled up to the piece's end.
Outcome PieceRun::run()
{
    if (!_frame || !_rearFrame || !_filtered || !_soundOut) {
        _run.error = QStringLiteral("out of memory");
        return Outcome::failed;
    }
    _run.error = openSources();
    if (!_run.error.isEmpty())
        return Outcome::failed;
    const int rate = _run.writer.sampleRate();
    // For offset 60, from 10 and to 40 at 48000 Hz this is 90 * 48000 = 4320000.
    _soundEnd = std::llround((_span.offset + _span.to - _span.from) * rate);

    // The callback returns nothing, so its first error is kept here and read after nextPicture;
    // later sound frames are then ignored.
    QString soundError;
    const auto onSound = [&](AVFrame *decoded) {
        if (_withSound && soundError.isEmpty())
            soundError = writeSound(decoded);
    };
    double done = _span.offset;
    // Latest picture time seen in the front, inside the span or not; -1 means none yet.
    double last = -1;
    bool picturesDone = false;
    for (;;) {
        if (_run.progress.cancelled())
            return Outcome::cancelled;
        const int result = _front.nextPicture(_frame.get(), onSound);
        if (result < 0) {
            _run.error = _front.error();
            return Outcome::failed;
        }
        // Tested before the end of the front, so an error from its last sound is not lost.
        if (!soundError.isEmpty()) {
            _run.error = soundError;
            return Outcome::failed;
        }
        if (result == 0)
            break;
        const double at = _front.pictureSeconds(_frame.get());
        last = std::max(last, at);
        // Past the span's end, pictures are read only for the sound that comes with them.
        if (picturesDone || at >= _span.to - _halfFrame) {
            picturesDone = true;
            av_frame_unref(_frame.get());
            // Reading on stops once the piece's sound is complete, when there is none to wait for,
            // or a second past the span's end if the sound never fills up.
            if (_run.writer.soundSamples() >= _soundEnd || !_withSound || at > _span.to + kEndSlack)
                break;
            continue;
        }
        if (at < _span.from - _halfFrame) {
            av_frame_unref(_frame.get());
            continue;
        }
        // The rear goes in first, so the filter already has its picture when the front's arrives.
        if (!takeRearUpTo(at))
            return Outcome::failed;
        _frame->pts = std::llround((at - _span.from) / av_q2d(_front.pictureTimeBase()));
        QString error = _pictures.push(0, _frame.get());
        if (error.isEmpty())
            error = pullPictures(done);
        if (!error.isEmpty()) {
            _run.error = error;
            return Outcome::failed;
        }
        _run.tell(done);
    }
    // For to = 30, a front whose last picture is at 28.5 fails here, while one ending at 29.2 is
    // accepted.
    if (last < _span.to - kEndSlack) {
        _run.error = QStringLiteral("%1 ends at %2 s, before the span does")
                         .arg(QFileInfo(_run.request.pieces[_span.piece].front).fileName())
                         .arg(std::max(0.0, last), 0, 'f', 1);
        return Outcome::failed;
    }
    // A null frame marks the end of an input. The rear input needs its own, and only then are the
    // remaining pictures pulled.
    QString error = _pictures.push(0, nullptr);
    if (error.isEmpty() && _rear)
        error = _pictures.push(1, nullptr);
    if (error.isEmpty())
        error = pullPictures(done);
    if (error.isEmpty() && _withSound) {
        // Ending the input makes the filter give up the samples it still holds from converting.
        error = _sound.push(nullptr);
        while (error.isEmpty() && _sound.pull(_soundOut.get()) == 1) {
            const int64_t count = std::min<int64_t>(_soundOut->nb_samples, _soundEnd - _run.writer.soundSamples());
            error = _run.writer.writeSound(_soundOut.get(), 0, int(count));
            av_frame_unref(_soundOut.get());
        }
    }
    // The piece's sound fills its time exactly, so the next piece's sound starts in step.
    if (error.isEmpty() && _run.writer.soundSamples() < _soundEnd)
        error = _run.writer.writeSound(nullptr, 0, int(_soundEnd - _run.writer.soundSamples()));
    _run.error = error;
    return error.isEmpty() ? Outcome::done : Outcome::failed;
}

// The first piece gives the composite its aspect, frame rate and sound format.
QString openWriter(CompositeRun &run, const QString &path, const CompositePieceSpan &first)
{
    // Opened only to learn its format; the first PieceRun opens the same front again to decode it.
    CompositeSource front;
    const QString error = front.open(run.request.pieces[first.piece].front, true);
    if (!error.isEmpty())
        return error;
    run.size = compositeSize(run.request.layout, run.request.width, front.pictureSize());
    // 48000 Hz mono applies when the first front has no sound, because later pieces may have some.
    // Two or more channels become stereo, and the sound filter converts every piece to this
    // format.
    int sampleRate = 48000;
    AVChannelLayout layout = AV_CHANNEL_LAYOUT_MONO;
    if (const AVCodecContext *sound = front.sound()) {
        sampleRate = sound->sample_rate;
        if (sound->ch_layout.nb_channels >= 2)
            layout = AV_CHANNEL_LAYOUT_STEREO;
    }
    return run.writer.open(path, run.size, front.frameRate(), sampleRate, layout);
}

// spans must not be empty; exportComposite returns before this if it is. Their order matters,
// since the writer's sample count only grows.
Outcome compose(CompositeRun &run, const QString &path, const QList<CompositePieceSpan> &spans)
{
    run.error = openWriter(run, path, spans.first());
    if (!run.error.isEmpty())
        return Outcome::failed;
    for (const CompositePieceSpan &span : spans) {
        const Outcome outcome = PieceRun(run, span).run();
        if (outcome != Outcome::done)
            return outcome;
    }
    // Catches a cancel that arrived while the last piece was being drained, before the file is
    // finished.
    if (run.progress.cancelled())
        return Outcome::cancelled;
    run.error = run.writer.finish();
    return run.error.isEmpty() ? Outcome::done : Outcome::failed;
}

}  // namespace

ExportResult exportComposite(const ExportRequest &request, const ExportProgress &progress)
{
    routeFFmpegLog();
    // Lives until the function returns, so the filter graphs built for every piece are read with a
    // decimal point.
    const CNumbers cNumbers;
    ExportResult result;
    const QList<CompositePieceSpan> spans = compositeSpans(request, result.error);
    if (spans.isEmpty())
        return result;
    const QDir directory(request.directory);
    if (request.directory.isEmpty() || !directory.exists()) {
        result.error = QStringLiteral("the folder %1 does not exist").arg(request.directory);
        return result;
    }
    const double from = std::max(0.0, request.from);
    // The last span's offset plus its length is the composite's length: from 5 with a last span at
    // offset 60 lasting 30 s gives 95.
    const double to = from + spans.last().offset + spans.last().to - spans.last().from;
    const QString name = compositeFileName(request, from, to);
    const QString finalPath = directory.filePath(name);
    if (QFileInfo::exists(finalPath)) {
        result.error = QStringLiteral("%1 already exists and is left as it is").arg(name);
        return result;
    }
    // Staged under a hidden name of its own, so that two exports of one span, or a part left by a
    // crash, never share a file; removed again unless published.
    StagedFiles staged(request.directory);
    const QString partPath = staged.stage(name, &result.error);
    if (partPath.isEmpty())
        return result;

    Outcome outcome;
    {
        // The values follow the order of the members. The inner block destroys the run, and the
        // writer with it, before the staged file is published.
        CompositeRun run{request, progress, {}, {}, to - from, {}, -kReportEveryMs, {}};
        run.clock.start();
        outcome = compose(run, partPath, spans);
        result.error = run.error;
    }
    if (outcome == Outcome::done && !staged.publish(&result.error))
        outcome = Outcome::failed;
    if (outcome != Outcome::done) {
        result.cancelled = outcome == Outcome::cancelled;
        if (result.cancelled)
            result.error = QStringLiteral("cancelled; nothing was written");
        return result;
    }
    // Reported directly, because the throttled reports may have stopped short of the end.
    progress.tell(1, 0);
    result.ok = true;
    result.files << finalPath;
    result.from = from;
    result.to = to;
    return result;
}
