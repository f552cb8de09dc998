#pragma once

#include <atomic>
#include <cstdint>

// A seek asked of a decoder, carried out by two threads: the decode thread first empties the
// queues and the codec (the flush), then the read thread seeks the demuxer. Both halves are
// asked in one atomic change, so the reader can never see a seek whose flush is still to come
// (it would queue the key frame the flush then throws away, and the pictures after it would
// decode without their reference). Each request has a number of its own: a thread that finishes
// its half of one request never clears a newer one asked meanwhile.
class SeekRequest {
public:
    // A state seen by one thread, handed back when its half is done.
    using Token = uint64_t;

    // Asks for a seek to target (in the file's own time); replaces one not yet carried out.
    void ask(double target)
    {
        _target = target;
        Token state = _state.load();
        while (!_state.compare_exchange_weak(state, ((state >> kNumberShift) + 1) << kNumberShift | kFlush | kRead)) {
        }
    }

    // Drops any request, as a decoder that starts playing does.
    void cancel()
    {
        Token state = _state.load();
        while (!_state.compare_exchange_weak(state, (state >> kNumberShift) << kNumberShift)) {
        }
    }

    double target() const { return _target; }

    // Decode thread: a flush is due when this returns true; `token` is handed to flushDone.
    bool flushDue(Token &token) const
    {
        token = _state.load();
        return token & kFlush;
    }
    void flushDone(Token token) { _state.compare_exchange_strong(token, token & ~kFlush); }

    // Read thread: the demuxer is to seek now (the flush of the same request is done).
    bool readDue(Token &token) const
    {
        token = _state.load();
        return (token & kRead) && !(token & kFlush);
    }
    void readDone(Token token) { _state.compare_exchange_strong(token, token & ~kRead); }

    // Which request a token is of: each one asked counts one more.
    static uint64_t number(Token token) { return token >> kNumberShift; }

    // A seek asked and not yet carried out by both threads.
    bool pending() const { return _state.load() & kRead; }

private:
    static constexpr Token kFlush = 1;
    static constexpr Token kRead = 2;
    static constexpr int kNumberShift = 2;

    std::atomic<double> _target{0};
    std::atomic<Token> _state{0};
};
