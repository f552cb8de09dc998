/*
 * Plays one recording in real time without a window and reports what was delivered: pictures per
 * channel, lateness, drops and the time to the end report. The playback manager calls a delegate
 * that counts pictures and passes sound on to the audio player, while the command's own thread
 * waits for the end, the time limit or the pause position. The order at the finish matters:
 * playback is stopped, the drop counts are copied, the file is closed, and only then is the report
 * built from the delegate.
 */
#include "AudioPlayer.h"
#include "CliOutput.h"
#include "Commands.h"
#include "FFmpegLog.h"
#include "PlaybackManager.h"
#include "RecFileManager.h"

#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <optional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Negative when the second time is the earlier one, as it is for a picture handed over before it
// was due.
double millisecondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Now plus any number of seconds, a year and more being as good as never.
Clock::time_point after(double seconds)
{
    // A very large number of seconds would overflow the clock's integer tick count in the
    // conversion below. The limit is about 347 days.
    if (seconds > 3.0e7)
        return Clock::time_point::max();
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// Stands where the views and the sound output would: counts pictures instead of drawing them,
// sends sound to the real output, and notes when the end is reported.
class CountingDelegate : public PlaybackManagerDelegate {
public:
    // Makes one slot per channel in each list, counts starting at 0 and timestamps empty. The
    // manager and the audio player are held by reference and must outlive the delegate.
    CountingDelegate(PlaybackManager &manager, AudioPlayer &audio, int channels)
        : _manager(manager), _audio(audio), frames(size_t(channels)), firstPts(size_t(channels)),
          lastPts(size_t(channels)), maxLateMs(size_t(channels), 0.0), dropped(size_t(channels), 0)
    {
    }

    // Only the first report counts; a later one would otherwise overwrite the measured delay.
    void notifyPlaybackEnds(PlaybackManager *) override
    {
        std::lock_guard<std::mutex> lock(_lock);
        if (ended)
            return;
        ended = true;
        // If no picture was ever shown there is nothing to measure from, and the report gives
        // null.
        if (_lastPicture)
            endReportedAfterMs = millisecondsBetween(*_lastPicture, Clock::now());
        _endReported.notify_all();
    }

    void displayVideo(_DEC_INFO *info) override
    {
        // Taken before any other work, so that the handling here does not add to the measured
        // lateness.
        const Clock::time_point now = Clock::now();
        const size_t channel = size_t(info->nChannel);
        const Clock::time_point due = _manager.dueTimeOfHandover();
        info->giveBack();  // drawn: the slot goes back to the decoder
        // Pictures of channels beyond those counted are left out. A negative channel becomes a
        // huge number in the conversion and is caught as well.
        if (channel >= frames.size())
            return;
        // The paused state hands the same picture over again; it is counted once.
        if (due == Clock::time_point::min() && lastPts[channel] && *lastPts[channel] == info->dpts)
            return;
        // The minimum time point stands for a picture without a due time, which has no lateness.
        // An early picture gives a negative number and cannot lower the maximum, which starts at
        // 0; one due at 100 ms and shown at 103.5 ms counts as 3.5.
        if (due != Clock::time_point::min())
            maxLateMs[channel] = std::max(maxLateMs[channel], millisecondsBetween(due, now));
        ++frames[channel];
        if (!firstPts[channel])
            firstPts[channel] = info->dpts;
        lastPts[channel] = info->dpts;
        // The lock is needed for the time of the last picture, which notifyPlaybackEnds reads
        // under the same lock.
        std::lock_guard<std::mutex> lock(_lock);
        _lastPicture = now;
    }

    int32_t playSound(_DEC_INFO *info) override
    {
        const int32_t result = _audio.playSound(info);
        // Only buffers the audio player took with result 0 are counted; the result is handed on
        // unchanged so the caller still sees the others.
        if (result == 0)
            ++audioBuffersPlayed;
        return result;
    }

    void playControl(bool play) override
    {
        // Starting needs no action, as sound begins with the first buffer passed to playSound.
        if (!play)
            _audio.playSoundStop();
    }

    double soundQueuedSeconds() override { return _audio.queuedSeconds(); }

    // Waits until the end is reported or the deadline passes; true when it was reported.
    bool waitForEnd(Clock::time_point deadline)
    {
        std::unique_lock<std::mutex> lock(_lock);
        // The condition is tested before waiting and after each wake-up, so an end reported
        // earlier returns at once and a spurious wake-up is ignored.
        return _endReported.wait_until(lock, deadline, [this] { return ended; });
    }

    // Read before the recording is closed, which starts the counts again.
    void noteDropped()
    {
        for (size_t c = 0; c < dropped.size(); ++c)
            dropped[c] = _manager.droppedFrames(int32_t(c));
    }

    // Takes no lock, so it may be called only after playback has stopped. Each array has one entry
    // per channel, with null timestamps for a channel that showed no picture.
    QJsonObject report() const
    {
        QJsonArray frameCounts, first, last, late, droppedCounts;
        for (size_t c = 0; c < frames.size(); ++c) {
            frameCounts.append(qint64(frames[c]));
            droppedCounts.append(qint64(dropped[c]));
            first.append(firstPts[c] ? QJsonValue(*firstPts[c]) : QJsonValue());
            last.append(lastPts[c] ? QJsonValue(*lastPts[c]) : QJsonValue());
            // Rounds to thousandths of a millisecond.
            late.append(std::round(maxLateMs[c] * 1000) / 1000);
        }
        return QJsonObject{
            {"channels", int(frames.size())},
            {"frames", frameCounts},
            {"firstPts", first},
            {"lastPts", last},
            {"maxLateMs", late},
            {"dropped", droppedCounts},
            {"audioBuffersPlayed", qint64(audioBuffersPlayed)},
            {"ended", ended},
            {"endReportedAfterMs", endReportedAfterMs ? QJsonValue(std::round(*endReportedAfterMs)) : QJsonValue()},
        };
    }

private:
    PlaybackManager &_manager;
    AudioPlayer &_audio;
    // Guards the end flag, the end delay and the time of the last picture while playback runs.
    std::mutex _lock;
    std::condition_variable _endReported;
    std::optional<Clock::time_point> _lastPicture;

    // Written on the play thread; read once it has been joined.
    std::vector<int64_t> frames;
    std::vector<std::optional<double>> firstPts;
    std::vector<std::optional<double>> lastPts;
    std::vector<double> maxLateMs;
    std::vector<int64_t> dropped;
    int64_t audioBuffersPlayed = 0;
    bool ended = false;
    std::optional<double> endReportedAfterMs;
};

// The pause position and its length are either both set or both empty once parse has succeeded;
// runPlay relies on that when it reads them.
struct PlayOptions {
    QString file;
    std::optional<double> seek;
    double speed = 1.0;
    std::optional<double> forSeconds;
    std::optional<double> pauseAt;
    std::optional<double> pauseFor;
};

const char kHelp[] =
    "usage: tandem-cli play [--seek SECONDS] [--speed FACTOR] [--for SECONDS] "
    "[--pause-at SECONDS --pause-for SECONDS] FILE\n"
    "\n"
    "Plays a recording in real time without a window and prints what was shown as JSON.\n"
    "\n"
    "  --seek SECONDS       start there; it must come before the end of the recording\n"
    "  --speed FACTOR       play faster or slower, a factor from 0.1 to 16 (default 1)\n"
    "  --for SECONDS        stop after that long, more than 0 (default: play to the end)\n"
    "  --pause-at SECONDS   pause once the position reaches SECONDS...\n"
    "  --pause-for SECONDS  ...for that long; the two go together\n"
    "  --help               show this text\n"
    "\n"
    "Exit status: 0 success, 1 when FILE cannot be played or the seek is past its end, 2 for a\n"
    "usage error.\n";

// One option's value: what it accepts, said the way its error message says it.
struct ValueRule {
    const char *option;
    double low;
    // Tells "from 0" apart from "more than 0": --pause-for 0 is accepted, --for 0 is not.
    bool lowIncluded;
    double high;
    const char *accepts;
};

// An infinite upper limit means no limit, but an infinite value itself is still refused by the
// finite test in parse.
const ValueRule kRules[] = {
    {"--seek", 0, true, std::numeric_limits<double>::infinity(), "seconds from 0"},
    {"--speed", 0.1, true, 16, "a factor from 0.1 to 16"},
    {"--for", 0, false, std::numeric_limits<double>::infinity(), "seconds, more than 0"},
    {"--pause-at", 0, true, std::numeric_limits<double>::infinity(), "seconds from 0"},
    {"--pause-for", 0, true, std::numeric_limits<double>::infinity(), "seconds from 0"},
};

// Parses the options; returns an error text, empty when they are sound.
QString parse(const QStringList &args, PlayOptions &options)
{
    // Understands only the form with the value as a separate argument. Anything without a leading
    // double dash is the file, and a second one is an error.
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (!arg.startsWith("--")) {
            if (!options.file.isEmpty())
                return "expected one FILE";
            options.file = arg;
            continue;
        }
        const ValueRule *rule = std::find_if(std::begin(kRules), std::end(kRules),
                                             [&](const ValueRule &r) { return arg == QLatin1String(r.option); });
        if (rule == std::end(kRules))
            return QString("unknown option '%1'").arg(arg);
        if (i + 1 >= args.size())
            return QString("%1 needs a value").arg(arg);
        bool ok = false;
        const double value = args[++i].toDouble(&ok);
        // Whether the lower limit itself is allowed depends on the rule; the upper limit always
        // is, so a speed of 16 passes and 16.1 does not.
        const bool aboveLow = rule->lowIncluded ? value >= rule->low : value > rule->low;
        if (!ok || !std::isfinite(value) || !aboveLow || value > rule->high)
            return QString("%1 takes %2, not '%3'").arg(arg, QLatin1String(rule->accepts), args[i]);
        // The last branch takes whatever is left, at present --pause-for. A new rule in the table
        // needs its own branch before it.
        if (arg == "--seek")
            options.seek = value;
        else if (arg == "--speed")
            options.speed = value;
        else if (arg == "--for")
            options.forSeconds = value;
        else if (arg == "--pause-at")
            options.pauseAt = value;
        else
            options.pauseFor = value;
    }
    if (options.file.isEmpty())
        return "expected one FILE";
    if (options.pauseAt.has_value() != options.pauseFor.has_value())
        return "--pause-at and --pause-for go together";
    return {};
}

}  // namespace

int runPlay(const QStringList &args)
{
    // Looks through all arguments before parsing, so help is shown even when the others are wrong.
    if (args.contains("--help") || args.contains("-h")) {
        cli::print(kHelp);
        return 0;
    }
    PlayOptions options;
    const QString error = parse(args, options);
    if (!error.isEmpty())
        return cli::usage("play", error);
    // The plain path serves the existence check; the parser below gets the location as it was
    // typed.
    const QString plain = options.file.startsWith("file://") ? QUrl(options.file).toLocalFile() : options.file;
    if (!QFileInfo(plain).isFile())
        return cli::fail("play", QString("cannot open '%1': no such file").arg(options.file));

    RecFileManager catalogue;
    const RecFileUnitPtr unit = catalogue.ParserFileName(options.file);
    AudioPlayer audio;
    PlaybackManager manager;
    {
        // Lives only while the file is opened, and its last error is read before it goes, to add
        // FFmpeg's reason to the message.
        const FFmpegErrorWatch ffmpeg;
        if (!unit || manager.openFile(unit) != 0 || manager.decoderCount() == 0) {
            const QString reason = ffmpeg.lastError();
            return cli::fail("play", QString("cannot play '%1': not a recording FFmpeg can read%2")
                                         .arg(options.file, reason.isEmpty() ? QString() : " (" + reason + ")"));
        }
    }
    // A length of 0 is one the file does not tell; the seek is then left to the decoders.
    if (options.seek && manager.playLength() > 0 && !(*options.seek < manager.playLength())) {
        // A seek to exactly the length is refused too, as nothing would be left to play.
        const QString message = QString("cannot seek to %1 s: '%2' is %3 s long")
                                    .arg(*options.seek).arg(options.file).arg(manager.playLength(), 0, 'f', 2);
        manager.closeFile();
        return cli::fail("play", message);
    }

    // Declared after the manager and the audio player, so it is destroyed before the two objects
    // it refers to.
    CountingDelegate delegate(manager, audio, unit->subfilePath().isNull() ? 1 : 2);
    // The delegate and the speed are set before playback starts, so the first picture is already
    // counted.
    manager.setDelegate(&delegate);
    manager.setPlaybackSpeed(options.speed);
    if (manager.playFile() != 0)
        return cli::fail("play", QString("cannot play '%1'").arg(options.file));
    if (options.seek)
        manager.setPosition(*options.seek);

    const Clock::time_point stopAt = options.forSeconds ? after(*options.forSeconds) : Clock::time_point::max();
    // Starts out true when no pause was asked for, which keeps the loop from reading an empty
    // pause position.
    bool pauseDone = !options.pauseAt;
    // Wakes at least about every 5 ms to compare the position with the pause point. An end report
    // ends the wait at once, and a nearer time limit shortens it.
    while (!delegate.waitForEnd(std::min(stopAt, Clock::now() + std::chrono::milliseconds(5)))) {
        if (Clock::now() >= stopAt)
            break;
        if (!pauseDone && manager.getPosition() >= *options.pauseAt) {
            // Marked before pausing so that the pause happens once, although the position stays
            // beyond the mark afterwards.
            pauseDone = true;
            manager.pauseFile();
            delegate.waitForEnd(after(*options.pauseFor));
            manager.resumeFile();
        }
    }
    // Must come before the counts are read, as the delegate's lists are written by the play thread
    // without a lock.
    manager.stopFile();
    delegate.noteDropped();
    manager.closeFile();
    // The delegate is a local object that goes before the manager does, so the manager must not
    // keep its address.
    manager.setDelegate(nullptr);
    cli::printJson(delegate.report());
    return 0;
}
