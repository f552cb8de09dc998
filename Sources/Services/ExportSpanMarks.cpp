/*
 * Keeps an export's in and out marks ordered and within the recording's length. Until reset gives
 * a positive length, setIn and setOut do nothing; span yields a value only while both marks stand
 * apart.
 */
#include "ExportSpanMarks.h"

#include <algorithm>
#include <cmath>

void ExportSpanMarks::reset(double length)
{
    _length = std::isfinite(length) && length > 0 ? length : 0;
    clear();
}

double ExportSpanMarks::clamped(double seconds) const
{
    if (!std::isfinite(seconds))
        return seconds > 0 ? _length : 0;
    return std::clamp(seconds, 0.0, _length);
}

void ExportSpanMarks::setIn(double seconds)
{
    if (_length <= 0)
        return;
    _in = clamped(seconds);
    if (_out && *_out <= *_in)
        _out.reset();
}

void ExportSpanMarks::setOut(double seconds)
{
    if (_length <= 0)
        return;
    _out = clamped(seconds);
    if (_in && *_in >= *_out)
        _in.reset();
}

void ExportSpanMarks::moveIn(double seconds)
{
    if (!_in)
        return;
    // Stopping at the out mark can leave the two equal: with out at 8, a move to 9 gives 8, and
    // span is then empty.
    _in = _out ? std::min(clamped(seconds), *_out) : clamped(seconds);
}

void ExportSpanMarks::moveOut(double seconds)
{
    if (!_out)
        return;
    _out = _in ? std::max(clamped(seconds), *_in) : clamped(seconds);
}

void ExportSpanMarks::clear()
{
    _in.reset();
    _out.reset();
}

std::optional<ExportSpan> ExportSpanMarks::span() const
{
    if (!valid())
        return std::nullopt;
    return ExportSpan{*_in, *_out};
}
