/*
 * Passes decoded frames from the thread that makes them to the code that shows them. The producer
 * takes a free slot with get_last, fills it and queues it with push_last; the consumer looks at
 * the head and takes it off. Being listed and being in use are separate: get_last goes by bSet
 * alone when it picks a slot, so a removal either gives the claim back or leaves it with the
 * record. Watchers are notified after arrayLock is released.
 */
#include "DecoderQueue.h"

#include "WakeSignal.h"

#include <cstddef>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/mem.h>
}

DecoderQueue::DecoderQueue() = default;

DecoderQueue::~DecoderQueue()
{
    exit();
}

void DecoderQueue::initWithQueueLength(int32_t count)
{
    maxQueueCount = count > 0 ? count : 1;
    initialize();
}

void DecoderQueue::init()
{
    initWithQueueLength(20);
}

void DecoderQueue::initialize()
{
    // exit locks arrayLock itself, and a std::mutex cannot be locked twice by one thread, so it
    // has to run before the lock below.
    exit();
    std::lock_guard<std::mutex> lock(arrayLock);
    posLast = 0;
    _decInfos = std::make_unique<_DEC_INFO[]>(size_t(maxQueueCount));
    arrayDecInfo.clear();
}

void DecoderQueue::exit()
{
    std::lock_guard<std::mutex> lock(arrayLock);
    arrayDecInfo.clear();
    if (!_decInfos)
        return;
    for (int32_t i = 0; i < maxQueueCount; ++i) {
        _DEC_INFO &record = _decInfos[i];
        if (record.pBuf) {
            av_free(record.pBuf);
            record.pBuf = nullptr;
            record.nBufSize = 0;
        }
        av_frame_free(&record.frame);
    }
    _decInfos.reset();
}

void DecoderQueue::setWatchers(WakeSignal *pushed, WakeSignal *removed)
{
    _pushed = pushed;
    _removed = removed;
}

void DecoderQueue::clear()
{
    {
        std::lock_guard<std::mutex> lock(arrayLock);
        // A record taken off the list was handed to a view that may still be reading it; only
        // that view can give it back.
        for (_DEC_INFO *record : arrayDecInfo)
            record->giveBack();
        arrayDecInfo.clear();
    }
    notify(_removed);
}

bool DecoderQueue::isClaimed()
{
    std::lock_guard<std::mutex> lock(arrayLock);
    if (!_decInfos)
        return false;
    // The whole ring is searched, not the list: a record handed over has left the list but keeps
    // its claim.
    for (int32_t i = 0; i < maxQueueCount; ++i) {
        if (_decInfos[i].bSet > 0)
            return true;
    }
    return false;
}

int DecoderQueue::queue_status()
{
    std::lock_guard<std::mutex> lock(arrayLock);
    return queueStatusLocked();
}

// The caller must hold arrayLock. With 8 slots, no records give -1, 1 to 7 give 0 and 8 give 1.
int DecoderQueue::queueStatusLocked() const
{
    if (arrayDecInfo.empty())
        return -1;
    return int(arrayDecInfo.size()) >= maxQueueCount ? 1 : 0;
}

int DecoderQueue::size()
{
    std::lock_guard<std::mutex> lock(arrayLock);
    return int(arrayDecInfo.size());
}

// Nothing is reserved here: posLast moves only in push_last, so a second call before that can
// return the same record. This suits a single producer.
_DEC_INFO *DecoderQueue::get_last()
{
    std::lock_guard<std::mutex> lock(arrayLock);
    if (!_decInfos || queueStatusLocked() == 1)
        return nullptr;
    // The next free record of the ring. One still held by a view (a picture it keeps for when it
    // shows again, or one lent while paused) is passed over: it may stay held until a picture
    // newer than any the decoder has made arrives, so waiting for it would stop playback.
    for (int32_t i = 0; i < maxQueueCount; ++i) {
        _DEC_INFO *record = &_decInfos[(posLast + i) % maxQueueCount];
        if (record->bSet <= 0)
            return record;
    }
    return nullptr;
}


// The record needs its claim beforehand: push_last leaves bSet alone, and get_last could otherwise
// offer the queued slot again. With 5.00, 5.04 and 5.08 queued, a record at 2.00 empties the list
// first, while one at 5.12 is just added.
int DecoderQueue::push_last(_DEC_INFO *record)
{
    {
        std::lock_guard<std::mutex> lock(arrayLock);
        // Only the head is compared: after a jump back every frame not older than the new one goes.
        while (!arrayDecInfo.empty()) {
            _DEC_INFO *head = arrayDecInfo.front();
            if (record->dpts > head->dpts)
                break;
            head->giveBack();
            arrayDecInfo.pop_front();
        }
        arrayDecInfo.push_back(record);
        const ptrdiff_t slot = record - _decInfos.get();
        if (slot >= 0 && slot < maxQueueCount)
            posLast = int32_t((slot + 1) % maxQueueCount);
    }
    notify(_pushed);
    return 0;
}

_DEC_INFO *DecoderQueue::get_first()
{
    std::lock_guard<std::mutex> lock(arrayLock);
    return arrayDecInfo.empty() ? nullptr : arrayDecInfo.front();
}

_DEC_INFO *DecoderQueue::lend_first()
{
    std::lock_guard<std::mutex> lock(arrayLock);
    if (arrayDecInfo.empty())
        return nullptr;
    _DEC_INFO *head = arrayDecInfo.front();
    ++head->bSet;
    return head;
}

// The lock stays held when the result is null, so an empty queue needs its unlock call too.
_DEC_INFO *DecoderQueue::get_first_lock()
{
    arrayLock.lock();
    return arrayDecInfo.empty() ? nullptr : arrayDecInfo.front();
}

void DecoderQueue::first_unlock()
{
    arrayLock.unlock();
}

void DecoderQueue::remove_first_unlock()
{
    if (!arrayDecInfo.empty())
        arrayDecInfo.pop_front();
    arrayLock.unlock();
    notify(_removed);
}

void DecoderQueue::drop_first_unlock()
{
    if (!arrayDecInfo.empty()) {
        arrayDecInfo.front()->giveBack();
        arrayDecInfo.pop_front();
    }
    arrayLock.unlock();
    notify(_removed);
}

// The last record is kept however late it is. With 5.00, 5.04, 5.08 and 5.12 queued and the clock
// at 5.10, two are dropped and 5.08 is returned.
_DEC_INFO *DecoderQueue::skip_late_locked(double clock, int64_t &dropped)
{
    while (arrayDecInfo.size() >= 2 && arrayDecInfo[1]->dpts <= clock) {
        arrayDecInfo.front()->giveBack();
        arrayDecInfo.pop_front();
        ++dropped;
    }
    return arrayDecInfo.empty() ? nullptr : arrayDecInfo.front();
}

void DecoderQueue::remove_first()
{
    {
        std::lock_guard<std::mutex> lock(arrayLock);
        if (arrayDecInfo.empty())
            return;
        arrayDecInfo.pop_front();
    }
    notify(_removed);
}

// Unlike clear, this leaves the claims in place, so a slot stays unavailable until its claim is
// given back.
void DecoderQueue::remove_all()
{
    {
        std::lock_guard<std::mutex> lock(arrayLock);
        arrayDecInfo.clear();
    }
    notify(_removed);
}

// Growing discards the old contents. If the allocation fails, pBuf is null and nBufSize 0, so the
// caller has to check pBuf.
void DecoderQueue::reserve(_DEC_INFO *record, int32_t bytes)
{
    if (bytes <= record->nBufSize)
        return;
    if (record->nBufSize > 0)
        av_free(record->pBuf);
    record->pBuf = static_cast<uint8_t *>(av_malloc(size_t(bytes)));
    record->nBufSize = record->pBuf ? bytes : 0;
}

AVFrame *DecoderQueue::pictureFrame(_DEC_INFO *record)
{
    if (!record->frame)
        record->frame = av_frame_alloc();
    else
        av_frame_unref(record->frame);
    return record->frame;
}

void DecoderQueue::notify(WakeSignal *watcher)
{
    if (watcher)
        watcher->notify();
}
