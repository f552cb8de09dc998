#pragma once

#include "IDecoder.h"
#include "PlaybackManagerDelegate.h"
#include "RecFileUnit.h"
#include "SoundTempo.h"
#include "WakeSignal.h"

#include <QDateTime>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Plays one recording, or the recordings of a trip one after the other as one: a decoder per
// channel and one play thread that keeps a single clock for both channels and hands due pictures
// and sound to its delegate. In a trip each recording starts on the clock where the one before
// ends; the next one is opened and pre-rolled before the one playing runs out, and each channel
// goes over to it on the clock.
class PlaybackManager {
public:
    PlaybackManager();
    ~PlaybackManager();
    PlaybackManager(const PlaybackManager &) = delete;
    PlaybackManager &operator=(const PlaybackManager &) = delete;

    void init();
    int32_t openFile(const RecFileUnitPtr &unit);
    // Opens recordings that follow one another (a trip's chain) to play as one, from the start
    // of units[first]. The length is the sum of theirs. Recordings after the first that cannot be
    // opened when their turn comes are passed over.
    int32_t openTrip(const std::vector<RecFileUnitPtr> &units, int first = 0);
    // Where each recording of what is open starts on the play clock ({0} for one recording).
    // Under a lock of its own, held only for the copy, so the main thread never waits on a
    // stop or a seek.
    std::vector<double> partStarts() const;
    // The recordings open, in play order, one for each of partStarts: the trip's chain less those
    // left out when it was opened (no length). A close keeps them (what was open stays the
    // recording stopped) until the next open or clearParts; empty when none was opened.
    std::vector<RecFileUnitPtr> partUnits() const;
    // partUnits and partStarts read at once, with each recording's length on the clock.
    struct PartSpan {
        RecFileUnitPtr unit;
        double start = 0;
        double length = 0;
    };
    std::vector<PartSpan> partSpans() const;
    // Forgets the recordings a close kept; nothing while a recording is open.
    void clearParts();
    // partUnits()[index], or null.
    RecFileUnitPtr partUnit(int index) const;
    // The recording of the trip a position falls in.
    int partAt(double seconds) const;
    // The recording whose picture of the channel that sets the position was handed over last
    // (the part opened until the first), an index into partUnits: the part the window names.
    int currentPart() const { return _shownPart; }
    void closeFile();
    // 0 started, 1 already playing or paused, -1 nothing opened or a decoder failed to start.
    int32_t playFile();
    void stopFile();
    void pauseFile();
    void resumeFile();
    void setPosition(double seconds);
    double getPosition() const;
    // Shows the picture frames pictures after the one on screen (before it when negative), in
    // every channel, by a seek; pictures the steps before it still wait for count as shown. At
    // the first or last picture a step further does nothing. Meant for a paused recording: one
    // that plays goes on playing from there.
    void stepFrames(int frames);
    // How long one picture of the channel that sets the position lasts; 0 when unknown.
    double frameDuration() const;
    // Off 1× the front sound plays at that speed at its own pitch (SoundTempo).
    void setPlaybackSpeed(double speed);
    // The sound goes through the tempo filter now (a speed other than 1×, and sound playing).
    bool soundStretched() const { return _soundStretched; }
    // Kept for the decoders of later recordings too, so the picture follows the sliders from
    // the first frame.
    void SetBright(int32_t value);
    void SetContrast(int32_t value);
    int32_t bright() const { return _bright; }
    int32_t contrast() const { return _contrast; }
    // Pictures of that channel given back unshown because the clock had passed them, since the
    // recording was opened.
    int64_t droppedFrames(int32_t channel) const;
    // The head picture of that channel's queue, left queued; null if none. The play thread may
    // take the record off the queue and the decoder refill it at any moment after this returns,
    // and a stop on another thread may free it, so a snapshot reads the picture through
    // readCurrentVideo instead.
    _DEC_INFO *getCurrentVideo(int32_t channel);
    // Calls reader with the head picture of that channel while its queue is locked, so the
    // record cannot be handed out or refilled meanwhile. False when there is none.
    bool readCurrentVideo(int32_t channel, const std::function<void(const _DEC_INFO &)> &reader);
    static void SleepThread(double seconds);

    PlaybackManagerDelegate *delegate() const { return _delegate; }
    void setDelegate(PlaybackManagerDelegate *delegate) { _delegate = delegate; }
    int32_t playStatus() const { return _playStatus; }
    double playLength() const { return _playLength; }
    QDateTime playStartTime() const;
    int decoderCount() const { return int(_arrayDecoder.size()); }

    // Inside displayVideo: when the picture being handed over fell due on the play clock;
    // time_point::min() for the repeated picture of the paused state.
    std::chrono::steady_clock::time_point dueTimeOfHandover() const { return _dueTime; }

private:
    using Clock = std::chrono::steady_clock;

    void thread_play();
    bool playingPass(double &clock, Clock::time_point now, Clock::time_point &lastWall, bool &soundRunning,
                     Clock::time_point &wakeAt);
    bool preRollPass(double &clock, Clock::time_point now, Clock::time_point &lastWall, double &waitSeconds);
    void takeUpSeek(bool &soundRunning);
    // Play thread: hands the next sound record over when it falls due on the clock, placed so
    // that each sample plays at its own time (see _soundEnd).
    void soundPass(DecoderQueue &sound, int part, double clock, double speed, bool &soundRunning, double &nextDue,
                   double &retryAfter);
    // Play thread: a piece of sound to the output, through the tempo filter off 1×; false when
    // the output has no room for it yet.
    bool handOver(_DEC_INFO &piece);
    // Play thread: stretched sound waiting for room to the output; false when it still waits.
    bool offerStretched();
    void stopSound(bool &soundRunning);
    bool recordingEnded();
    // The part that plays has run out in every stream.
    bool partEnded();
    bool morePartsToCome() const;

    // A trip's parts, PlaybackManagerTrip.cpp.
    struct Part {
        RecFileUnitPtr unit;
        double start = 0;
        double length = 0;
    };
    struct OpenedPart {
        int index = -1;  // the part opened, or the number of parts when none after could be
        std::vector<std::unique_ptr<IDecoder>> decoders;
    };
    int partAtLocked(double seconds) const;
    // Under _controlLock.
    void clearPartsLocked();
    std::vector<std::unique_ptr<IDecoder>> openDecoders(const Part &part);
    // Opens the first part from `from` on that has a channel that opens.
    OpenedPart openPartFrom(int from);
    // Play thread: starts opening the next part once the clock is near the end of this one, and
    // takes it when it is ready.
    void prepareNextPart(double clock);
    // Play thread: once the part that plays has run out and the next is ready, plays on with it.
    bool advancePart(double &clock);
    // Play thread: a seek into another part opens that part in place of the one that plays.
    void jumpToPart(int part, double seconds);
    void retire(std::vector<std::unique_ptr<IDecoder>> &decoders);
    // Closes the retired decoders whose pictures no view holds any more, off the play thread.
    void closeFreeRetired();
    // Retires the next part, and the one being opened once it is open.
    void dropNextPart();
    // Everything of the trip but the decoder list: the next part and the retired decoders.
    void dropTrip();
    // The decoder whose pictures the channel of `decoder` shows now: the part's own until it
    // has run out, then the next part's when it is ready.
    IDecoder *pictureSource(IDecoder *decoder) const;
    IDecoder *soundSource() const;
    IDecoder *nextDecoder(uint64_t channel) const;
    int32_t seekStatusSum();
    void startSeekLocked(double seconds);
    // Starts the seek, or keeps it waiting for the running one. Under _seekLock and _decoderLock.
    void seekLocked(double seconds);
    void issuePendingSeek();
    // Paused, the play thread notes the picture of the positioned channel it shows again.
    void notePausedPicture(double seconds);
    void forgetSteps();
    IDecoder *frontDecoder() const;
    void stopLocked();
    // The channel whose pictures set the position: the front, or the rear when the front file
    // could not be opened.
    IDecoder *positionDecoder() const;

    std::atomic<double> _playbackSpeed{1.0};
    std::atomic<double> _seekPos{0};
    std::atomic<double> _playPos{0};
    std::vector<std::unique_ptr<IDecoder>> _arrayDecoder;
    // The list changes only under it. A stop may close the recording on another thread while
    // seeks, picture adjustments and snapshots still come from the main thread, so those read
    // the list under it too. The play thread does without: the list never changes while it runs.
    mutable std::mutex _decoderLock;
    std::atomic<bool> _hasDecoderList{false};
    // Open, play, stop and close run one at a time, whichever threads ask: two stops must never
    // join the same play thread.
    std::mutex _controlLock;
    std::thread threadPlay;
    std::atomic<bool> _cancelPlay{false};
    std::atomic<bool> _seekReq{false};
    std::atomic<bool> _playStart{false};
    std::atomic<int32_t> _playStatus{0};
    std::atomic<PlaybackManagerDelegate *> _delegate{nullptr};
    std::atomic<double> _playLength{0};
    // The decoders start with what the window last asked for.
    std::atomic<int32_t> _bright{10};
    std::atomic<int32_t> _contrast{10};
    static constexpr int kChannels = 2;
    std::atomic<int64_t> _dropped[kChannels] = {};
    QDateTime _playStartTime;
    mutable std::mutex _startTimeLock;

    // A seek asked for while another runs waits here; only the latest is kept.
    std::mutex _seekLock;
    std::atomic<bool> _pendingSeek{false};
    std::atomic<double> _pendingSeekPos{0};
    // Under _seekLock. The picture a frame step aims at until it is on screen, and the time of
    // the picture shown while paused; NaN for none. A step counts from the first it finds, so
    // quick steps add up even while their seeks still run.
    double _stepAim;
    double _pausedPicture;

    // The recordings open (or, once closed, last opened), in play order; fixed from open to
    // close. Changed under _controlLock, _decoderLock and _partsLock, read under any of them; the
    // play thread reads it without, as it runs only between open and close.
    std::vector<Part> _parts;
    mutable std::mutex _partsLock;
    // The part of the last picture handed over of the channel that sets the position.
    std::atomic<int> _shownPart{0};
    // The part whose decoders are _arrayDecoder.
    std::atomic<int> _partIndex{0};
    // A seek into another part, waiting for the play thread; -1 for none. Under _seekLock.
    std::atomic<int> _partJump{-1};
    // The play thread's alone while it runs: the next part, opened and reading ahead of the
    // clock (_nextIndex -1 until then), the opening of it under way, decoders of parts played
    // whose pictures a view may still hold, and their closing.
    std::vector<std::unique_ptr<IDecoder>> _next;
    int _nextIndex = -1;
    // A picture or sound of the next part has been played: a seek in this part opens it anew.
    bool _nextTouched = false;
    std::future<OpenedPart> _opening;
    int _openingFrom = -1;
    std::vector<std::unique_ptr<IDecoder>> _retired;
    std::future<void> _closing;

    // The play thread's: where on the clock the sound handed to the output ends. The next
    // record is trimmed where it overlaps it and follows silence where it starts later; when the
    // output has run dry it is the clock, so the sound due meanwhile is skipped.
    double _soundEnd = 0;
    std::vector<int16_t> _silence;
    // The play thread's: off 1× the sound is stretched by the tempo filter; what came out of it
    // and waits for room in the output, its format, and how many samples of it went out since
    // the filter started.
    SoundTempo _tempo;
    std::vector<int16_t> _stretched;
    _DEC_INFO _stretchedFormat;
    int64_t _stretchedHanded = 0;
    std::atomic<bool> _soundStretched{false};

    // Wakes the play thread: a frame queued, a stream ended, a seek done, or a request made.
    WakeSignal _wake;
    Clock::time_point _dueTime;
};
