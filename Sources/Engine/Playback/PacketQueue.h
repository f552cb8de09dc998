#pragma once

#include <deque>
#include <mutex>

struct AVPacket;
class WakeSignal;

// Demuxed packets of one stream, bounded by the span of time they cover rather than by count.
// The read thread pushes, the decode thread takes the head, decodes it in place and removes it.
class PacketQueue {
public:
    PacketQueue() = default;
    ~PacketQueue();
    PacketQueue(const PacketQueue &) = delete;
    PacketQueue &operator=(const PacketQueue &) = delete;

    void initWithQueueLength(double lengthOfTime, double timeBase);
    // Told after every push and removal, so a thread waiting for room or for data can wake.
    void setWatcher(WakeSignal *watcher);

    // Takes over the packet's buffer reference; the caller's packet is left blank for reuse.
    void push(AVPacket *packet);
    AVPacket *get();
    // Gives `copy` a reference to the head packet; false when the queue is empty. The decode
    // thread decodes from its own reference so the head may be freed meanwhile.
    bool get_ref(AVPacket *copy);
    void remove();
    void remove_all();
    int size();
    // -1 empty, 1 holding more than the queue's length of time, 0 otherwise.
    int queue_status_locking();

private:
    int queue_status();
    void freeHead();
    void notifyWatcher();

    double _queueLengthOfTime = 1.0;
    double _queueTimeBase = 0;
    std::deque<AVPacket *> _arrayPacketPointer;
    std::mutex _arrayLock;
    WakeSignal *_watcher = nullptr;
};
