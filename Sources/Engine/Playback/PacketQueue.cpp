/*
 * Holds one stream's packets between the thread that pushes and the one that takes, and measures
 * fullness by the dts span from head to tail. Fullness is only reported: push neither blocks nor
 * refuses, so the pusher has to ask first. Asking for the state can itself drop packets. The
 * watcher is told after the lock is released.
 */
#include "PacketQueue.h"

#include "WakeSignal.h"

extern "C" {
#include <libavcodec/packet.h>
}

PacketQueue::~PacketQueue()
{
    // This notifies the watcher, so a watcher that is set must outlive the queue.
    remove_all();
    std::lock_guard<std::mutex> lock(_arrayLock);
    while (!_arrayPacketPointer.empty())
        freeHead();
}

void PacketQueue::initWithQueueLength(double lengthOfTime, double timeBase)
{
    _queueLengthOfTime = lengthOfTime;
    _queueTimeBase = timeBase;
}

void PacketQueue::setWatcher(WakeSignal *watcher)
{
    _watcher = watcher;
}

void PacketQueue::push(AVPacket *packet)
{
    {
        std::lock_guard<std::mutex> lock(_arrayLock);
        AVPacket *copy = av_packet_alloc();
        av_packet_move_ref(copy, packet);
        _arrayPacketPointer.push_back(copy);
    }
    notifyWatcher();
}

AVPacket *PacketQueue::get()
{
    std::lock_guard<std::mutex> lock(_arrayLock);
    if (queue_status() == -1)
        return nullptr;
    return _arrayPacketPointer.front();
}

bool PacketQueue::get_ref(AVPacket *copy)
{
    std::lock_guard<std::mutex> lock(_arrayLock);
    // av_packet_ref overwrites its target, so whatever the copy still holds is released first.
    av_packet_unref(copy);
    if (queue_status() == -1)
        return false;
    return av_packet_ref(copy, _arrayPacketPointer.front()) >= 0;
}

void PacketQueue::remove()
{
    {
        std::lock_guard<std::mutex> lock(_arrayLock);
        if (queue_status() == -1)
            return;
        freeHead();
    }
    notifyWatcher();
}

void PacketQueue::remove_all()
{
    {
        std::lock_guard<std::mutex> lock(_arrayLock);
        while (queue_status() != -1)
            freeHead();
    }
    notifyWatcher();
}

int PacketQueue::size()
{
    std::lock_guard<std::mutex> lock(_arrayLock);
    return int(_arrayPacketPointer.size());
}

int PacketQueue::queue_status_locking()
{
    std::lock_guard<std::mutex> lock(_arrayLock);
    return queue_status();
}

// The caller must hold _arrayLock. With a time base of 0.001 and a length of 1.0, a dts span of
// 900 gives 0 and one of 1100 gives 1.
int PacketQueue::queue_status()
{
    while (!_arrayPacketPointer.empty()) {
        const AVPacket *first = _arrayPacketPointer.front();
        const AVPacket *last = _arrayPacketPointer.back();
        // A newer packet stamped before the head is a timestamp reset: the old run is useless.
        if (last->dts < first->dts) {
            // With dts 5000, 5040 and 0 queued, two passes leave just the packet at 0.
            freeHead();
            continue;
        }
        const double span = double(int64_t(last->dts - first->dts)) * _queueTimeBase;
        return span > _queueLengthOfTime ? 1 : 0;
    }
    return -1;
}

void PacketQueue::freeHead()
{
    AVPacket *head = _arrayPacketPointer.front();
    _arrayPacketPointer.pop_front();
    av_packet_unref(head);
    av_packet_free(&head);
}

void PacketQueue::notifyWatcher()
{
    if (_watcher)
        _watcher->notify();
}
