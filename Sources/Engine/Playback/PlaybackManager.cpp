#include "PlaybackManager.h"

#include "PictureColour.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <typeinfo>

namespace {

Q_LOGGING_CATEGORY(lcPlayback, "tandem.playback")

constexpr double kNothingDue = std::numeric_limits<double>::infinity();
// Sound is handed to the output up to this far ahead of the clock.
constexpr double kSoundLead = 1.0;
// A channel still reading starts only with more than this many pictures queued.
constexpr int kPreRollFrames = 4;
// Records lent to a view come back without a signal; look again after this long.
constexpr double kRecheck = 0.005;
// A refused sound buffer is offered again after this long (a quarter of a 1024-sample buffer).
constexpr double kSoundRetry = 0.005;
// Sound records follow one another to within this; a larger gap is filled with silence and a
// larger overlap trimmed.
constexpr double kSoundSlack = 0.001;
// What the output says it holds may differ from where the sound handed over ends by OpenAL's
// mixing step (1024 samples); a larger difference means the output ran ahead of a clock that
// stood still, and the sound is placed anew.
constexpr double kSoundDrift = 0.045;
// Silence is handed over in pieces of at most this many samples, one buffer each.
constexpr int kSilenceSamples = 2048;
// Stretched sound goes to the output in buffers of at least this many samples.
constexpr int kStretchedBuffer = 1024;
constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

double secondsBetween(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

std::chrono::steady_clock::duration toDuration(double seconds)
{
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
}

}  // namespace

PlaybackManager::PlaybackManager()
    : _stepAim(kNone)
    , _pausedPicture(kNone)
    , _silence(kSilenceSamples, 0)
{
    init();
}

PlaybackManager::~PlaybackManager()
{
    closeFile();
}

void PlaybackManager::init()
{
    _playbackSpeed = 1.0;
    _seekPos = 0;
    _playStatus = 0;
    _playLength = 0;
}

QDateTime PlaybackManager::playStartTime() const
{
    std::lock_guard<std::mutex> lock(_startTimeLock);
    return _playStartTime;
}

int32_t PlaybackManager::openFile(const RecFileUnitPtr &unit)
{
    if (!unit)
        return -1;
    return openTrip({unit});
}

void PlaybackManager::closeFile()
{
    std::lock_guard<std::mutex> control(_controlLock);
    if (_playStatus == 1 || _playStatus == 2 || threadPlay.joinable())
        stopLocked();
    dropTrip();
    std::vector<std::unique_ptr<IDecoder>> closing;
    {
        std::lock_guard<std::mutex> seek(_seekLock);
        std::lock_guard<std::mutex> lock(_decoderLock);
        closing = std::move(_arrayDecoder);
        _arrayDecoder.clear();
        // The parts stay: what was open is still the recording stopped, until the next open.
        _partJump = -1;
        _hasDecoderList = false;
        // Seeks asked while the recording closed were the closed recording's: with no play
        // thread left to take them up they would otherwise land on the next one.
        _seekReq = false;
        _pendingSeek = false;
    }
    // Off the list, nobody else reaches them: closed without the locks a snapshot takes.
    for (auto &decoder : closing)
        decoder->closeFile();
}

int32_t PlaybackManager::playFile()
{
    std::lock_guard<std::mutex> control(_controlLock);
    if (_playStatus != 0)
        return 1;
    // With every channel left out the play thread still runs: it reports the end at once.
    if (!_hasDecoderList)
        return -1;
    int32_t result = 0;
    {
        // A close on another thread empties the list under this lock.
        std::lock_guard<std::mutex> lock(_decoderLock);
        for (auto &decoder : _arrayDecoder) {
            result = decoder->playFile();
            if (result < 0)
                break;
        }
    }
    if (result < 0) {
        stopLocked();
        return -1;
    }
    _playStart = false;
    _cancelPlay = false;
    try {
        threadPlay = std::thread(&PlaybackManager::thread_play, this);
    } catch (const std::exception &) {
        stopLocked();
        return -1;
    }
    _playStatus = 1;
    return result;
}

void PlaybackManager::stopFile()
{
    std::lock_guard<std::mutex> control(_controlLock);
    stopLocked();
}

void PlaybackManager::stopLocked()
{
    if (threadPlay.joinable()) {
        _cancelPlay = true;
        _wake.notify();
        threadPlay.join();
    }
    // The list changes only under _controlLock too, which this holds: its decoders are stopped
    // (their threads joined) without _decoderLock, which the main thread takes for snapshots.
    std::vector<IDecoder *> stopping;
    {
        std::lock_guard<std::mutex> lock(_decoderLock);
        for (auto &decoder : _arrayDecoder)
            stopping.push_back(decoder.get());
    }
    for (IDecoder *decoder : stopping)
        decoder->stopFile();
    // The next part read ahead of a clock that is gone; it is opened again when needed.
    dropNextPart();
    _playStart = false;
    _playStatus = 0;
}

// Only a playing file pauses and only a paused one resumes: a request that comes after a stop on
// another thread finds nothing to change, rather than leaving a stopped file marked as playing.
void PlaybackManager::pauseFile()
{
    int32_t playing = 1;
    if (_playStatus.compare_exchange_strong(playing, 2))
        _wake.notify();
}

void PlaybackManager::resumeFile()
{
    forgetSteps();
    int32_t paused = 2;
    if (_playStatus.compare_exchange_strong(paused, 1))
        _wake.notify();
}

int32_t PlaybackManager::seekStatusSum()
{
    int32_t sum = 0;
    for (auto &decoder : _arrayDecoder)
        sum += decoder->seekStatus();
    return sum;
}

void PlaybackManager::setPosition(double seconds)
{
    std::lock_guard<std::mutex> lock(_seekLock);
    std::lock_guard<std::mutex> decoders(_decoderLock);
    // Steps after this one count from the picture this seek shows.
    _stepAim = kNone;
    _pausedPicture = kNone;
    seekLocked(seconds);
}

void PlaybackManager::seekLocked(double seconds)
{
    if (_arrayDecoder.empty())
        return;
    if (_seekReq || seekStatusSum() > 0) {
        // Carried out as soon as the running seek completes; a later request replaces it.
        _pendingSeekPos = seconds;
        _pendingSeek = true;
        return;
    }
    startSeekLocked(seconds);
}

void PlaybackManager::stepFrames(int frames)
{
    std::lock_guard<std::mutex> lock(_seekLock);
    std::lock_guard<std::mutex> decoders(_decoderLock);
    IDecoder *positioned = positionDecoder();
    const double frame = positioned ? positioned->frameDuration() : 0;
    if (frames == 0 || !(frame > 0) || _playStatus == 0)
        return;
    const double from = !std::isnan(_stepAim) ? _stepAim : !std::isnan(_pausedPicture) ? _pausedPicture : getPosition();
    // The last picture starts one picture before the stream's end.
    const double last = std::max(0.0, _playLength - frame);
    const double aim = std::clamp(from + frames * frame, 0.0, last);
    if (std::fabs(aim - from) < frame / 2)
        return;
    _stepAim = aim;
    _pausedPicture = kNone;
    // A seek shows the first picture at or after its target; half a picture early, the picture
    // aimed at is that one however its time was rounded.
    seekLocked(std::max(0.0, aim - frame / 2));
}

double PlaybackManager::frameDuration() const
{
    std::lock_guard<std::mutex> lock(_decoderLock);
    IDecoder *positioned = positionDecoder();
    return positioned ? positioned->frameDuration() : 0;
}

void PlaybackManager::notePausedPicture(double seconds)
{
    std::lock_guard<std::mutex> lock(_seekLock);
    // A seek asked meanwhile is about to show another picture.
    if (_pendingSeek || _seekReq)
        return;
    _pausedPicture = seconds;
    _stepAim = kNone;
}

void PlaybackManager::forgetSteps()
{
    std::lock_guard<std::mutex> lock(_seekLock);
    _stepAim = kNone;
    _pausedPicture = kNone;
}

void PlaybackManager::startSeekLocked(double seconds)
{
    _pendingSeek = false;
    _seekPos = seconds;
    const int part = partAtLocked(seconds);
    // The play thread opens another part in place of this one, and seeks in it.
    _partJump = part != _partIndex ? part : -1;
    if (_partJump < 0) {
        for (auto &decoder : _arrayDecoder)
            decoder->setPosition(seconds);
    }
    _seekReq = true;
    _wake.notify();
}

void PlaybackManager::issuePendingSeek()
{
    if (!_pendingSeek || _seekReq)
        return;
    std::lock_guard<std::mutex> lock(_seekLock);
    std::lock_guard<std::mutex> decoders(_decoderLock);
    if (_pendingSeek && !_seekReq && seekStatusSum() == 0)
        startSeekLocked(_pendingSeekPos);
}

double PlaybackManager::getPosition() const
{
    // A seek not yet taken up already stands for the position: steps from it, and the knob,
    // start from where the user sent playback, so the latest request wins.
    if (_pendingSeek)
        return _pendingSeekPos;
    if (_seekReq)
        return _seekPos;
    return _playPos;
}

int64_t PlaybackManager::droppedFrames(int32_t channel) const
{
    return channel >= 0 && channel < kChannels ? _dropped[channel].load() : 0;
}

void PlaybackManager::setPlaybackSpeed(double speed)
{
    _playbackSpeed = speed;
    _wake.notify();
}

void PlaybackManager::SetBright(int32_t value)
{
    _bright = value;
    // The views apply it when they draw, also with no recording open.
    pictureAdjust::brightness = value;
    std::lock_guard<std::mutex> lock(_decoderLock);
    for (auto &decoder : _arrayDecoder)
        decoder->setBright(value);
}

void PlaybackManager::SetContrast(int32_t value)
{
    _contrast = value;
    pictureAdjust::contrast = value;
    std::lock_guard<std::mutex> lock(_decoderLock);
    for (auto &decoder : _arrayDecoder)
        decoder->setContrast(value);
}

_DEC_INFO *PlaybackManager::getCurrentVideo(int32_t channel)
{
    std::lock_guard<std::mutex> lock(_decoderLock);
    for (auto &decoder : _arrayDecoder) {
        if (decoder->myID == uint64_t(channel) && decoder->decQVideo)
            return decoder->decQVideo->get_first();
    }
    return nullptr;
}

bool PlaybackManager::readCurrentVideo(int32_t channel, const std::function<void(const _DEC_INFO &)> &reader)
{
    std::lock_guard<std::mutex> lock(_decoderLock);
    for (auto &decoder : _arrayDecoder) {
        if (decoder->myID != uint64_t(channel) || !decoder->decQVideo)
            continue;
        _DEC_INFO *head = decoder->decQVideo->get_first_lock();
        if (head)
            reader(*head);
        decoder->decQVideo->first_unlock();
        return head != nullptr;
    }
    return false;
}

void PlaybackManager::SleepThread(double seconds)
{
    std::this_thread::sleep_for(toDuration(seconds));
}

IDecoder *PlaybackManager::frontDecoder() const
{
    for (auto &decoder : _arrayDecoder) {
        if (decoder->myID == 0)
            return decoder.get();
    }
    return nullptr;
}

IDecoder *PlaybackManager::positionDecoder() const
{
    IDecoder *front = frontDecoder();
    if (front || _arrayDecoder.empty())
        return front;
    return _arrayDecoder.front().get();
}

void PlaybackManager::soundPass(DecoderQueue &sound, int part, double clock, double speed, bool &soundRunning,
                                double &nextDue, double &retryAfter)
{
    PlaybackManagerDelegate *delegate = _delegate;
    // Stretched sound the output had no room for goes first.
    if (!offerStretched()) {
        retryAfter = kSoundRetry;
        return;
    }
    // The head is claimed by the queue and stays locked while it is read and handed over, so a
    // seek's flush can neither refill it nor free its buffer meanwhile.
    _DEC_INFO *a = sound.get_first_lock();
    if (!a) {
        sound.first_unlock();
        return;
    }
    const double rate = a->aud_sample_rate > 0 ? a->aud_sample_rate : 48000;
    const int samples = a->linesize[0] / 2;
    const double from = a->dpts;
    // Off 1× the sound goes through the tempo filter, which keeps its pitch; a change of speed
    // starts the sound afresh from the clock. Without the filter it is left out.
    const bool stretch = speed != 1.0;
    if (stretch != _tempo.isOn() || (stretch && !_tempo.matches(int(rate), speed))) {
        stopSound(soundRunning);
        if (stretch && _tempo.start(int(rate), speed)) {
            _stretchedHanded = 0;
            _soundStretched = true;
        }
    }
    if (stretch && !_tempo.isOn()) {
        if (clock >= from) {
            sound.drop_first_unlock();
            nextDue = clock;
        } else {
            nextDue = std::min(nextDue, from);
            sound.first_unlock();
        }
        return;
    }
    if (!soundRunning) {
        if (clock < from) {
            nextDue = std::min(nextDue, from);
            sound.first_unlock();
            return;
        }
        // Starts with the sample due now: the first record is played from the clock on.
        _soundEnd = clock;
        soundRunning = true;
    }
    if (from > clock + kSoundLead) {
        nextDue = std::min(nextDue, from - kSoundLead);
        sound.first_unlock();
        return;
    }
    // The output ran dry (the machine was busy): what is handed over now plays now, so the
    // sound due meanwhile is skipped rather than everything after it coming late. Queued sound
    // that runs ahead of a clock that stood still is held back with silence.
    const double queued = delegate ? delegate->soundQueuedSeconds() : -1;
    if (queued >= 0) {
        // The output plays `speed` seconds of the clock a second; stretched sound not handed
        // over yet, and what the filter holds, play after it.
        double ahead = queued * speed;
        bool dry = queued == 0;
        if (_tempo.isOn()) {
            ahead += _stretched.size() / rate * speed + _tempo.heldSeconds();
            // Nothing has played before the filter's first output.
            dry = dry && _stretchedHanded > 0;
        }
        const double playsUntil = clock + ahead;
        if (dry && _tempo.isOn()) {
            // What the filter holds is late now too: it starts again from the clock.
            _tempo.start(int(rate), speed);
            _stretched.clear();
            _stretchedHanded = 0;
            _soundEnd = clock;
        } else if (dry || ((!_tempo.isOn() || _stretchedHanded > 0) && std::fabs(_soundEnd - playsUntil) > kSoundDrift)) {
            _soundEnd = playsUntil;
        }
    }
    // A part's sound ends where its pictures end, so the next one's starts at its own place.
    double until = from + samples / rate;
    if (part >= 0 && part < int(_parts.size()) && _parts.size() > 1)
        until = std::min(until, _parts[part].start + _parts[part].length);
    if (until <= std::max(from, _soundEnd)) {
        // Nothing of it is to be heard: past the end of its part, or all queued already.
        sound.drop_first_unlock();
        nextDue = clock;
        return;
    }
    if (from > _soundEnd + kSoundSlack) {
        // A gap before this record (a recording with less sound than pictures): silence.
        const int gap = std::min(int(std::lround((from - _soundEnd) * rate)), kSilenceSamples);
        if (gap > 0) {
            _DEC_INFO silence = *a;
            silence.data[0] = reinterpret_cast<uint8_t *>(_silence.data());
            silence.linesize[0] = gap * 2;
            silence.dpts = _soundEnd;
            if (handOver(silence)) {
                _soundEnd += gap / rate;
                nextDue = clock;
            } else {
                retryAfter = kSoundRetry;
            }
            sound.first_unlock();
            return;
        }
    }
    // Samples before the end of what is queued already (an overlap, or sound skipped after
    // running dry) are left out; so are those after the end of the part.
    const int skip = std::clamp(int(std::lround((_soundEnd - from) * rate)), 0, samples);
    const int last = std::clamp(int(std::lround((until - from) * rate)), 0, samples);
    if (skip >= last) {
        sound.drop_first_unlock();
        nextDue = clock;
        return;
    }
    _DEC_INFO piece = *a;
    piece.data[0] = a->data[0] + skip * 2;
    piece.linesize[0] = (last - skip) * 2;
    piece.dpts = from + skip / rate;
    if (handOver(piece)) {
        _soundEnd = from + last / rate;
        // Taken: OpenAL copied the samples, and the record goes back to the decoder.
        sound.drop_first_unlock();
        nextDue = clock;
    } else {
        retryAfter = kSoundRetry;
        sound.first_unlock();
    }
}

bool PlaybackManager::handOver(_DEC_INFO &piece)
{
    PlaybackManagerDelegate *delegate = _delegate;
    if (!_tempo.isOn())
        return delegate && delegate->playSound(&piece) >= 0;
    // Taken by the filter whether or not the output has room for what comes out: that waits
    // in _stretched. A filter error loses the piece rather than offer it for ever.
    if (!_tempo.push(reinterpret_cast<const int16_t *>(piece.data[0]), piece.linesize[0] / 2, _stretched))
        qCWarning(lcPlayback) << "the tempo filter failed on a piece of sound";
    _stretchedFormat.aud_channels = piece.aud_channels;
    _stretchedFormat.aud_sample_fmt = piece.aud_sample_fmt;
    _stretchedFormat.aud_sample_rate = piece.aud_sample_rate;
    _stretchedFormat.nStreamType = piece.nStreamType;
    _stretchedFormat.nChannel = piece.nChannel;
    offerStretched();
    return true;
}

bool PlaybackManager::offerStretched()
{
    // In buffers of at least a sound record's length, so the output's ring of buffers holds as
    // much time at 2× as at 1×.
    if (!_tempo.isOn() || _stretched.size() < size_t(kStretchedBuffer))
        return true;
    PlaybackManagerDelegate *delegate = _delegate;
    _DEC_INFO out = _stretchedFormat;
    out.data[0] = reinterpret_cast<uint8_t *>(_stretched.data());
    out.linesize[0] = int(_stretched.size() * sizeof(int16_t));
    const double rate = out.aud_sample_rate > 0 ? out.aud_sample_rate : 48000;
    out.dpts = _soundEnd - _tempo.heldSeconds() - _stretched.size() / rate * _tempo.tempo();
    if (!delegate || delegate->playSound(&out) < 0)
        return false;
    _stretchedHanded += int64_t(_stretched.size());
    _stretched.clear();
    return true;
}

void PlaybackManager::stopSound(bool &soundRunning)
{
    // The filter's sound belongs to what stops; it starts empty with the next sound.
    _tempo.stop();
    _stretched.clear();
    _stretchedHanded = 0;
    _soundStretched = false;
    if (!soundRunning)
        return;
    if (PlaybackManagerDelegate *delegate = _delegate)
        delegate->playControl(false);
    soundRunning = false;
}

void PlaybackManager::thread_play()
{
    Clock::time_point lastWall = Clock::now();
    _playStart = false;
    double clock = 0;
    bool soundRunning = false;
    while (!_cancelPlay) {
        const uint64_t ticket = _wake.ticket();
        // The one reading of the wall clock; everything in this pass measures against it.
        const Clock::time_point now = Clock::now();
        issuePendingSeek();
        if (_seekReq)
            takeUpSeek(soundRunning);
        if (!_retired.empty())
            closeFreeRetired();

        if (_playStart) {
            if (_playStatus == 2) {
                if (PlaybackManagerDelegate *delegate = _delegate) {
                    _dueTime = Clock::time_point::min();
                    IDecoder *positioned = positionDecoder();
                    // The head stays queued, so each showing is a loan of its own that the
                    // view gives back; the queue's claim stays for the hand-over on resume.
                    for (auto &decoder : _arrayDecoder) {
                        IDecoder *source = pictureSource(decoder.get());
                        _DEC_INFO *head = source->decQVideo->lend_first();
                        if (!head)
                            continue;
                        // The same head is lent again and again, and a view may be reading
                        // it: written only the first time.
                        const int part = source != decoder.get() && _nextIndex >= 0 ? _nextIndex : _partIndex.load();
                        if (head->nPart != part)
                            head->nPart = part;
                        if (decoder.get() == positioned) {
                            notePausedPicture(head->dpts);
                            _shownPart = head->nPart;
                        }
                        delegate->displayVideo(head);
                    }
                }
                stopSound(soundRunning);
                lastWall = now;
                _wake.waitFor(ticket, 0.05);
                continue;
            }
            prepareNextPart(clock);
            advancePart(clock);
            Clock::time_point wakeAt;
            if (playingPass(clock, now, lastWall, soundRunning, wakeAt)) {
                _playStart = false;
                _wake.waitFor(ticket, 0.5);
            } else if (wakeAt > now) {
                _wake.waitUntil(ticket, wakeAt);
            }
            continue;
        }

        double waitSeconds = 0;
        if (preRollPass(clock, now, lastWall, waitSeconds) && waitSeconds > 0)
            _wake.waitFor(ticket, waitSeconds);
    }
    if (PlaybackManagerDelegate *delegate = _delegate)
        delegate->playControl(false);
}

void PlaybackManager::takeUpSeek(bool &soundRunning)
{
    _playStart = false;
    stopSound(soundRunning);
    const int jump = _partJump.exchange(-1);
    if (jump >= 0) {
        jumpToPart(jump, _seekPos);
    } else if (_nextTouched) {
        // The next part has begun to play: it starts again from its beginning when needed.
        retire(_next);
        _nextIndex = -1;
    }
    // The queues are left to the decoders: each empties its own when it starts on the seek, and
    // the pre-roll waits for that. Emptied here as well, they would lose the target's first
    // pictures whenever a decoder had queued them before this thread came round.
    _playPos = _seekPos.load();
    _seekReq = false;
}

// One pass of the running clock. Returns true when the recording has ended; otherwise sets
// wakeAt to the moment the next thing falls due.
bool PlaybackManager::playingPass(double &clock, Clock::time_point now, Clock::time_point &lastWall,
                                  bool &soundRunning, Clock::time_point &wakeAt)
{
    PlaybackManagerDelegate *delegate = _delegate;
    const double speed = _playbackSpeed;
    // A channel still decoding with nothing queued has fallen behind the clock (the machine is
    // short of CPU). The clock waits for it rather than let the other channels run ahead, so
    // every channel keeps showing the same moment.
    // So has a trip whose next recording is not ready when this one has run out.
    const bool starved = (morePartsToCome() && _nextIndex < 0 && partEnded())
        || std::any_of(_arrayDecoder.begin(), _arrayDecoder.end(), [this](const auto &decoder) {
               IDecoder *source = pictureSource(decoder.get());
               return source->video_fs == 0 && source->decQVideo->size() == 0;
           });
    if (!starved)
        clock += secondsBetween(lastWall, now) * speed;
    else if (soundRunning)
        // The sound queued plays on while the clock stands: it ends that much earlier on the
        // clock, and the next record follows silence to stay with the pictures.
        _soundEnd -= secondsBetween(lastWall, now) * speed;
    lastWall = now;
    double nextDue = kNothingDue;  // on the play clock
    double retryAfter = kNothingDue;  // in wall seconds

    IDecoder *soundFrom = soundSource();
    if (soundFrom && soundFrom != frontDecoder())
        _nextTouched = true;
    if (DecoderQueue *sound = soundFrom ? soundFrom->decQAudio.get() : nullptr) {
        const int part = soundFrom == frontDecoder() ? _partIndex.load() : _nextIndex;
        soundPass(*sound, part, clock, speed, soundRunning, nextDue, retryAfter);
    }

    IDecoder *positioned = positionDecoder();
    for (auto &decoder : _arrayDecoder) {
        IDecoder *source = pictureSource(decoder.get());
        if (source != decoder.get())
            _nextTouched = true;
        DecoderQueue *pictures = source->decQVideo.get();
        _DEC_INFO *head = pictures->get_first_lock();
        if (head && clock >= head->dpts) {
            const uint64_t channel = decoder->myID;
            int64_t dropped = 0;
            head = pictures->skip_late_locked(clock, dropped);
            if (dropped > 0 && channel < uint64_t(kChannels))
                _dropped[channel] += dropped;
            head->nPart = source != decoder.get() && _nextIndex >= 0 ? _nextIndex : _partIndex.load();
            if (decoder.get() == positioned) {
                _playPos = head->dpts;
                _shownPart = head->nPart;
            }
            _dueTime = now - toDuration((clock - head->dpts) / speed);
            if (delegate)
                delegate->displayVideo(head);
            pictures->remove_first_unlock();
            nextDue = clock;
        } else {
            if (head)
                nextDue = std::min(nextDue, head->dpts);
            pictures->first_unlock();
        }
    }

    if (nextDue == kNothingDue && retryAfter == kNothingDue && recordingEnded())
        return true;
    // Nothing queued at all: the decoders' next frame or end wakes the thread; the time-out
    // only covers pictures a view gives back without a signal.
    double waitSeconds = nextDue == kNothingDue ? kRecheck : (nextDue - clock) / speed;
    waitSeconds = std::min(waitSeconds, retryAfter);
    wakeAt = now + toDuration(std::max(0.0, waitSeconds));
    return false;
}

bool PlaybackManager::recordingEnded()
{
    return partEnded() && !morePartsToCome();
}

bool PlaybackManager::partEnded()
{
    // Each stream's status is read before its queue, so a last frame queued in between is seen.
    IDecoder *front = frontDecoder();
    if (front && front->decQAudio) {
        const bool soundEnded = front->audio_fs == 1;
        if (!soundEnded || front->decQAudio->size() > 0)
            return false;
    }
    for (auto &decoder : _arrayDecoder) {
        const bool videoEnded = decoder->video_fs == 1;
        if (!videoEnded || decoder->decQVideo->size() > 0)
            return false;
    }
    return true;
}

// One pass while the clock is stopped. Returns true when the thread should wait waitSeconds
// (or until woken) before the next pass.
bool PlaybackManager::preRollPass(double &clock, Clock::time_point now, Clock::time_point &lastWall,
                                  double &waitSeconds)
{
    if (seekStatusSum() > 0) {
        waitSeconds = 0.05;  // the decoders signal when their seek is done
        return true;
    }
    double startValue = kNothingDue;
    IDecoder *front = frontDecoder();
    DecoderQueue *sound = front ? front->decQAudio.get() : nullptr;
    if (_DEC_INFO *a = sound ? sound->get_first_lock() : nullptr) {
        // Sound that ends before the target is dropped; the record that holds the target stays
        // and is played from the clock on.
        const double rate = a->aud_sample_rate > 0 ? a->aud_sample_rate : 48000;
        if (_seekPos >= a->dpts + a->linesize[0] / 2 / rate) {
            sound->drop_first_unlock();
            return false;
        }
        startValue = std::max(a->dpts, _seekPos.load());
        sound->first_unlock();
    } else if (sound) {
        sound->first_unlock();
    }

    bool ready = true;
    bool empty = true;
    bool mustWait = false;
    for (auto it = _arrayDecoder.begin(); ready && it != _arrayDecoder.end(); ++it) {
        IDecoder *decoder = it->get();
        DecoderQueue *pictures = decoder->decQVideo.get();
        const int status = decoder->video_fs;
        // Looked at and dropped in one hold of the lock, so a head the decoder replaces
        // meanwhile is neither dropped unseen nor given back twice.
        _DEC_INFO *head = pictures->get_first_lock();
        const double headTime = head ? head->dpts : 0;
        const bool stale = head && _seekPos > headTime;
        if (stale)
            pictures->drop_first_unlock();
        else
            pictures->first_unlock();
        if (stale) {
            ready = empty = false;
        } else if (head && (status != 0 || pictures->size() > kPreRollFrames)) {
            startValue = std::min(startValue, headTime);
            empty = false;
        } else if (head) {
            ready = empty = false;
            mustWait = true;
        } else if (status != 1) {
            ready = empty = false;
            mustWait = true;
        }
    }

    if (empty && morePartsToCome()) {
        // A seek to the very end of a part: the trip goes on with the next.
        prepareNextPart(kNothingDue);
        if (advancePart(clock))
            return false;
        waitSeconds = kRecheck;
        return true;
    }
    if (empty) {
        if (PlaybackManagerDelegate *delegate = _delegate)
            delegate->notifyPlaybackEnds(this);
        _playStart = false;
        waitSeconds = 0.2;
        return true;
    }
    if (ready) {
        // The clock starts at the earliest queued time, wherever in the recording that is.
        lastWall = now;
        clock = startValue;
        _playStart = true;
        return false;
    }
    waitSeconds = mustWait ? kRecheck : 0;
    return mustWait;
}
