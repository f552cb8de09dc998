#pragma once

#include <optional>

// A span of seconds within a recording.
struct ExportSpan {
    double from = 0;
    double to = 0;
};

// The in and out marks the user sets on the recording that plays, for an export of the span
// between them, in seconds. Each mark is kept within the recording's length, and the marks never
// cross: a mark set on the wrong side of the other one drops it, a mark dragged stops at it.
class ExportSpanMarks {
public:
    // The recording's length; the marks are cleared, as they belong to the recording before.
    void reset(double length);
    double length() const { return _length; }

    // Both take a position of the recording and do nothing without a recording (length 0).
    // Setting the in mark after the out mark drops the out mark, and the other way round.
    void setIn(double seconds);
    void setOut(double seconds);
    // Moving a mark stops at the other one rather than pass it.
    void moveIn(double seconds);
    void moveOut(double seconds);
    void clear();

    std::optional<double> in() const { return _in; }
    std::optional<double> out() const { return _out; }
    bool isEmpty() const { return !_in && !_out; }
    // Both marks set, the in mark before the out mark.
    bool valid() const { return _in && _out && *_in < *_out; }
    // The span between the marks while valid.
    std::optional<ExportSpan> span() const;

private:
    double clamped(double seconds) const;

    double _length = 0;
    std::optional<double> _in;
    std::optional<double> _out;
};
