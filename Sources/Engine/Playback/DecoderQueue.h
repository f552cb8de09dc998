#pragma once

#include "DecInfo.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

class WakeSignal;

// Decoded frames of one stream. The queue owns a fixed ring of records and their buffers (or, for
// pictures, their references to the codec's frames); the
// list it keeps is of pointers into that ring, oldest first, so decoding never allocates a record.
class DecoderQueue {
public:
    DecoderQueue();
    ~DecoderQueue();
    DecoderQueue(const DecoderQueue &) = delete;
    DecoderQueue &operator=(const DecoderQueue &) = delete;

    void initWithQueueLength(int32_t count);
    void init();
    void initialize();
    void exit();
    // pushed hears every push_last, removed every removal, so producer and consumer can sleep.
    void setWatchers(WakeSignal *pushed, WakeSignal *removed);

    // Drops every queued record and gives back the queue's claim on it. Records already handed
    // over are left to their borrowers, who give them back once they have read them.
    void clear();
    int queue_status();
    int size();
    _DEC_INFO *get_last();
    int push_last(_DEC_INFO *record);
    _DEC_INFO *get_first();
    // The head with one more claim on it, for a borrower that reads it while it stays queued and
    // gives the claim back with giveBack; null if the queue is empty.
    _DEC_INFO *lend_first();
    // Returns with the queue locked; follow with exactly one of first_unlock, remove_first_unlock
    // or drop_first_unlock.
    _DEC_INFO *get_first_lock();
    void first_unlock();
    // Takes the head off for the one it was handed to, whose claim it now is.
    void remove_first_unlock();
    // Takes the head off unshown and gives back the queue's claim on it.
    void drop_first_unlock();
    // With the queue locked by get_first_lock: while the record after the head is due at `clock`
    // too, the head is late by a frame or more and goes unshown, so the channel shows the moment
    // of the clock rather than catching up one picture at a time. Returns the new head (null if
    // none) and adds the records dropped to `dropped`.
    _DEC_INFO *skip_late_locked(double clock, int64_t &dropped);
    void remove_first();
    void remove_all();
    // Whether a record of the ring is still claimed: queued, or held by a view it was handed to.
    // A ring may be freed only once none is.
    bool isClaimed();

    // Makes the record's buffer at least `bytes` long, keeping it when it already is.
    static void reserve(_DEC_INFO *record, int32_t bytes);
    // The record's picture frame, emptied for a new picture (made on first use); null if out of
    // memory. The ring frees it with the record.
    static AVFrame *pictureFrame(_DEC_INFO *record);

private:
    int queueStatusLocked() const;
    void notify(WakeSignal *watcher);

    int32_t maxQueueCount = 20;
    int32_t posLast = 0;
    std::unique_ptr<_DEC_INFO[]> _decInfos;
    std::deque<_DEC_INFO *> arrayDecInfo;
    std::mutex arrayLock;
    WakeSignal *_pushed = nullptr;
    WakeSignal *_removed = nullptr;
};
