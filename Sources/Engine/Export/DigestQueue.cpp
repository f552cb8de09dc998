/*
 * Runs one worker thread that takes paths from a queue, hashes them and appends the results in the
 * same order. One mutex guards the queue, results and flags, while the byte count is atomic so
 * progress can be read without it. After a failure the worker takes no more files and sleeps until
 * destruction.
 */
#include "DigestQueue.h"

#include "FileDigest.h"

#include <chrono>

DigestQueue::DigestQueue(const std::atomic<bool> *cancel)
    : _cancel(cancel)
    , _thread([this] { work(); })
{
}

DigestQueue::~DigestQueue()
{
    {
        std::lock_guard guard(_lock);
        _stopping = true;
        _waiting.clear();
    }
    _changed.notify_all();
    _thread.join();
}

void DigestQueue::add(const QString &path)
{
    {
        std::lock_guard guard(_lock);
        _waiting.push_back(path);
    }
    _changed.notify_all();
}

std::optional<QList<QByteArray>> DigestQueue::finish(const std::function<void()> &tick)
{
    std::unique_lock guard(_lock);
    // _busy stands for the file already taken off the queue but not yet in _digests.
    while ((!_waiting.empty() || _busy) && !_failed) {
        _changed.wait_for(guard, std::chrono::milliseconds(100));
        guard.unlock();
        // tick runs unlocked, so the worker can store a result meanwhile.
        if (tick)
            tick();
        guard.lock();
    }
    if (_failed)
        return std::nullopt;
    return _digests;
}

QString DigestQueue::failedPath() const
{
    std::lock_guard guard(_lock);
    return _failedPath;
}

void DigestQueue::work()
{
    std::unique_lock guard(_lock);
    while (true) {
        _changed.wait(guard, [this] { return _stopping || (!_waiting.empty() && !_failed); });
        if (_stopping)
            return;
        const QString path = _waiting.front();
        _waiting.pop_front();
        _busy = true;
        guard.unlock();
        // Running total: with 300 bytes hashed before, 100 bytes into this file reads 400.
        const qint64 before = _bytes.load();
        const auto digest = sha256OfFile(path, [&](qint64 bytes) { _bytes.store(before + bytes); }, _cancel);
        guard.lock();
        _busy = false;
        if (digest) {
            _digests.append(*digest);
        } else {
            _failed = true;
            _failedPath = path;
        }
        _changed.notify_all();
    }
}
