#include "PlaybackManager.h"

#include "RecordingLength.h"

#include <QLoggingCategory>

#include <algorithm>
#include <exception>
#include <typeinfo>

namespace {

Q_LOGGING_CATEGORY(lcPlayback, "tandem.playback")

// The next recording of a trip is opened this long before the one playing ends, which leaves
// it time to open and fill its queues on a busy machine.
constexpr double kOpenAhead = 3.0;

}  // namespace

int32_t PlaybackManager::openTrip(const std::vector<RecFileUnitPtr> &units, int first)
{
    std::vector<Part> parts;
    double start = 0;
    int firstPart = 0;
    for (size_t i = 0; i < units.size(); ++i) {
        const RecFileUnitPtr &unit = units[i];
        if (!unit)
            continue;
        if (int(i) <= first)
            firstPart = int(parts.size());
        // One recording plays for as long as its decoder says; a trip's recordings follow one
        // another at the lengths their indexes give, read before any is opened.
        const double length = units.size() > 1 ? recordingSeconds(RecFileUnit::localPath(unit->filePath())) : 0;
        if (units.size() > 1 && !(length > 0)) {
            qCInfo(lcPlayback) << "left out of the trip, no length:" << unit->filePath();
            continue;
        }
        parts.push_back(Part{unit, start, length});
        start += length;
    }
    std::lock_guard<std::mutex> control(_controlLock);
    if (parts.empty()) {
        clearPartsLocked();
        return -1;
    }
    _hasDecoderList = true;
    _playLength = 0;
    for (auto &dropped : _dropped)
        dropped = 0;
    {
        std::lock_guard<std::mutex> lock(_decoderLock);
        std::lock_guard<std::mutex> partsLock(_partsLock);
        _parts = std::move(parts);
    }
    OpenedPart opened = openPartFrom(firstPart);
    {
        std::lock_guard<std::mutex> lock(_decoderLock);
        _arrayDecoder = std::move(opened.decoders);
        _partIndex = std::min(opened.index, int(_parts.size()) - 1);
        _shownPart = _partIndex.load();
        std::lock_guard<std::mutex> parts(_partsLock);
        if (_parts.size() == 1 && !_arrayDecoder.empty()) {
            const double length = _arrayDecoder.front()->getPlayLength();
            _parts.front().length = length > 0 ? length : 0;
        }
        _playLength = _parts.back().start + _parts.back().length;
    }
    _nextIndex = -1;
    _nextTouched = false;
    _partJump = -1;
    _seekPos = _parts[_partIndex].start;
    _playPos = _parts[_partIndex].start;
    _playStatus = 0;
    forgetSteps();
    std::lock_guard<std::mutex> lock(_startTimeLock);
    _playStartTime = _parts.front().unit->recTime();
    return 0;
}

std::vector<double> PlaybackManager::partStarts() const
{
    std::lock_guard<std::mutex> lock(_partsLock);
    std::vector<double> starts;
    for (const Part &part : _parts)
        starts.push_back(part.start);
    return starts;
}

std::vector<RecFileUnitPtr> PlaybackManager::partUnits() const
{
    std::lock_guard<std::mutex> lock(_partsLock);
    std::vector<RecFileUnitPtr> units;
    for (const Part &part : _parts)
        units.push_back(part.unit);
    return units;
}

std::vector<PlaybackManager::PartSpan> PlaybackManager::partSpans() const
{
    std::lock_guard<std::mutex> lock(_partsLock);
    std::vector<PartSpan> spans;
    for (const Part &part : _parts)
        spans.push_back({part.unit, part.start, part.length});
    return spans;
}

void PlaybackManager::clearParts()
{
    std::lock_guard<std::mutex> control(_controlLock);
    clearPartsLocked();
}

void PlaybackManager::clearPartsLocked()
{
    // Only with nothing open: the play thread reads the list without a lock while it runs.
    if (_hasDecoderList || threadPlay.joinable())
        return;
    std::lock_guard<std::mutex> lock(_decoderLock);
    std::lock_guard<std::mutex> parts(_partsLock);
    _parts.clear();
    _partIndex = 0;
    _shownPart = 0;
}

RecFileUnitPtr PlaybackManager::partUnit(int index) const
{
    std::lock_guard<std::mutex> lock(_partsLock);
    return index >= 0 && index < int(_parts.size()) ? _parts[index].unit : nullptr;
}

int PlaybackManager::partAt(double seconds) const
{
    std::lock_guard<std::mutex> lock(_partsLock);
    return partAtLocked(seconds);
}

int PlaybackManager::partAtLocked(double seconds) const
{
    if (_parts.empty())
        return 0;
    const auto after = std::upper_bound(_parts.begin(), _parts.end(), seconds,
                                        [](double time, const Part &part) { return time < part.start; });
    return std::max(0, int(after - _parts.begin()) - 1);
}

std::vector<std::unique_ptr<IDecoder>> PlaybackManager::openDecoders(const Part &part)
{
    std::vector<std::unique_ptr<IDecoder>> decoders;
    // A channel whose file cannot be opened is left out, so the other one still plays and ends.
    auto openChannel = [&](uint64_t id, const QString &path) {
        try {
            std::unique_ptr<IDecoder> decoder = IDecoder::create();
            decoder->myID = id;
            decoder->setWakeSignal(&_wake);
            decoder->setTimeOffset(part.start);
            decoder->setBright(_bright);
            decoder->setContrast(_contrast);
            if (decoder->openFile(path) == 0)
                decoders.push_back(std::move(decoder));
            else
                qCInfo(lcPlayback) << "channel" << id << "left out, cannot open" << path;
        } catch (const std::exception &error) {
            qCWarning(lcPlayback, "Error: %s%s", typeid(error).name(), error.what());
        }
    };
    openChannel(0, part.unit->filePath());
    const QString rear = part.unit->subfilePath();
    if (!rear.isNull())
        openChannel(1, rear);
    return decoders;
}

PlaybackManager::OpenedPart PlaybackManager::openPartFrom(int from)
{
    OpenedPart opened;
    for (opened.index = from; opened.index < int(_parts.size()); ++opened.index) {
        opened.decoders = openDecoders(_parts[opened.index]);
        if (!opened.decoders.empty())
            break;
        qCInfo(lcPlayback) << "passed over, no channel opens:" << _parts[opened.index].unit->filePath();
    }
    return opened;
}

bool PlaybackManager::morePartsToCome() const
{
    // _nextIndex is the number of parts once none after this one could be opened.
    return _partIndex + 1 < int(_parts.size()) && _nextIndex < int(_parts.size());
}

void PlaybackManager::prepareNextPart(double clock)
{
    if (_nextIndex >= 0)
        return;
    const int following = _partIndex + 1;
    if (_opening.valid()) {
        if (_opening.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            return;
        OpenedPart opened = _opening.get();
        if (_openingFrom != following) {
            // Opened for a part that no longer follows (a seek went elsewhere meanwhile).
            retire(opened.decoders);
            return;
        }
        _next = std::move(opened.decoders);
        _nextIndex = opened.index;
        _nextTouched = false;
        _wake.notify();
        return;
    }
    if (following >= int(_parts.size()))
        return;
    const Part &part = _parts[_partIndex];
    if (clock < part.start + part.length - kOpenAhead)
        return;
    _openingFrom = following;
    try {
        _opening = std::async(std::launch::async, [this, following] {
            OpenedPart opened = openPartFrom(following);
            for (auto it = opened.decoders.begin(); it != opened.decoders.end();) {
                if ((*it)->playFile() < 0)
                    it = opened.decoders.erase(it);
                else
                    ++it;
            }
            _wake.notify();
            return opened;
        });
    } catch (const std::exception &error) {
        qCWarning(lcPlayback, "Error: %s%s", typeid(error).name(), error.what());
    }
}

bool PlaybackManager::advancePart(double &clock)
{
    if (_nextIndex < 0 || _nextIndex >= int(_parts.size()) || !partEnded())
        return false;
    std::vector<std::unique_ptr<IDecoder>> played;
    const int following = _nextIndex;
    const bool passedOver = following > _partIndex + 1;
    {
        // A seek asked meanwhile was given to this part's decoders: it is taken up first.
        std::lock_guard<std::mutex> seek(_seekLock);
        if (_seekReq || _pendingSeek)
            return false;
        std::lock_guard<std::mutex> lock(_decoderLock);
        played = std::move(_arrayDecoder);
        _arrayDecoder = std::move(_next);
        _next.clear();
        _partIndex = _nextIndex;
        _nextIndex = -1;
        _nextTouched = false;
    }
    // A part that could not be opened is passed over on the clock too.
    if (passedOver)
        clock = std::max(clock, _parts[following].start);
    retire(played);
    return true;
}

void PlaybackManager::jumpToPart(int part, double seconds)
{
    OpenedPart opened;
    if (part == _nextIndex) {
        opened.index = _nextIndex;
        opened.decoders = std::move(_next);
    } else {
        dropNextPart();
        opened = openPartFrom(part);
        for (auto &decoder : opened.decoders)
            decoder->playFile();
    }
    _next.clear();
    _nextIndex = -1;
    _nextTouched = false;
    std::vector<std::unique_ptr<IDecoder>> played;
    {
        std::lock_guard<std::mutex> seek(_seekLock);
        std::lock_guard<std::mutex> lock(_decoderLock);
        if (opened.decoders.empty()) {
            // Nothing from there on opens: this part plays to its end and the trip ends.
            for (auto &decoder : _arrayDecoder)
                decoder->setPosition(_playLength);
            _nextIndex = int(_parts.size());
            return;
        }
        const double target = opened.index == part ? seconds : _parts[opened.index].start;
        _seekPos = target;
        played = std::move(_arrayDecoder);
        _arrayDecoder = std::move(opened.decoders);
        _partIndex = opened.index;
        for (auto &decoder : _arrayDecoder)
            decoder->setPosition(target);
    }
    retire(played);
}

IDecoder *PlaybackManager::nextDecoder(uint64_t channel) const
{
    for (const auto &decoder : _next) {
        if (decoder->myID == channel)
            return decoder.get();
    }
    return nullptr;
}

IDecoder *PlaybackManager::pictureSource(IDecoder *decoder) const
{
    // The status is read before the queue, so a last picture queued in between is seen.
    const bool ended = decoder->video_fs == 1;
    if (!ended || decoder->decQVideo->size() > 0)
        return decoder;
    IDecoder *following = nextDecoder(decoder->myID);
    return following ? following : decoder;
}

IDecoder *PlaybackManager::soundSource() const
{
    IDecoder *front = frontDecoder();
    if (front && front->decQAudio) {
        const bool ended = front->audio_fs == 1;
        if (!ended || front->decQAudio->size() > 0)
            return front;
    }
    IDecoder *following = nextDecoder(0);
    return following && following->decQAudio ? following : front;
}

void PlaybackManager::retire(std::vector<std::unique_ptr<IDecoder>> &decoders)
{
    for (auto &decoder : decoders) {
        decoder->stopFile();
        // The queue's claims go back; a view may still hold the picture it shows.
        if (decoder->decQVideo)
            decoder->decQVideo->clear();
        if (decoder->decQAudio)
            decoder->decQAudio->clear();
        _retired.push_back(std::move(decoder));
    }
    decoders.clear();
}

void PlaybackManager::closeFreeRetired()
{
    if (_closing.valid() && _closing.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return;
    // Claims on a retired ring only ever go: once none is left, none comes back.
    std::vector<std::unique_ptr<IDecoder>> free;
    for (auto it = _retired.begin(); it != _retired.end();) {
        if ((*it)->decQVideo && (*it)->decQVideo->isClaimed()) {
            ++it;
        } else {
            free.push_back(std::move(*it));
            it = _retired.erase(it);
        }
    }
    if (free.empty())
        return;
    try {
        // Closing frees the codec and the demuxer, which takes a moment: not on the clock's thread.
        _closing = std::async(std::launch::async, [closing = std::move(free)]() mutable {
            for (auto &decoder : closing)
                decoder->closeFile();
            closing.clear();
        });
    } catch (const std::exception &) {
        for (auto &decoder : free)
            decoder->closeFile();
    }
}

void PlaybackManager::dropNextPart()
{
    if (_opening.valid()) {
        OpenedPart late = _opening.get();
        retire(late.decoders);
    }
    retire(_next);
    _nextIndex = -1;
}

void PlaybackManager::dropTrip()
{
    dropNextPart();
    if (_closing.valid())
        _closing.wait();
    // The views let go of every picture before a recording is closed.
    for (auto &decoder : _retired)
        decoder->closeFile();
    _retired.clear();
}
