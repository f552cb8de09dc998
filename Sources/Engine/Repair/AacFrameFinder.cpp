/*
 * Walks each block's bitstream for its length until a block comes up that AacRawBlock does not
 * support, then leaves that block and the later ones to a decoder. The switch is one-way: once
 * _decoder exists, walk() declines at once, even after a new start().
 */
#include "AacFrameFinder.h"

#include "AacDecodingFrameFinder.h"

AacFrameFinder::AacFrameFinder(const QByteArray &config) : _config(config), _raw(config) {}

AacFrameFinder::~AacFrameFinder() = default;

AacDecodingFrameFinder *AacFrameFinder::decoder()
{
    // A failed attempt is remembered, so the decoder is not built again for each block.
    if (!_decoder && !_decoderFailed) {
        auto made = std::make_unique<AacDecodingFrameFinder>(_config);
        if (made->isValid())
            _decoder = std::move(made);
        else
            _decoderFailed = true;
    }
    return _decoder.get();
}

bool AacFrameFinder::isValid()
{
    return _raw.isValid() || decoder();
}

void AacFrameFinder::start(const uchar *data, qint64 available)
{
    _data = data;
    _available = available;
    _at = 0;
    if (_decoder)
        _decoder->start(data, available);
}

std::optional<qint64> AacFrameFinder::walk(const uchar *data, qint64 available)
{
    if (_decoder)
        return std::nullopt;
    const AacRawBlock::Result block = _raw.measure(data, available);
    if (block.outcome == AacRawBlock::Outcome::Whole)
        return block.length;
    // A malformed block gets length 0 without asking the decoder.
    if (block.outcome == AacRawBlock::Outcome::Malformed || !decoder())
        return 0;
    return std::nullopt;
}

MP4AudioFrameFinder::Frame AacFrameFinder::next()
{
    // Noted before walk(), which may create the decoder: only a new one needs starting here, as a
    // restart would discard its run.
    const bool walking = !_decoder;
    if (const std::optional<qint64> length = walk(_data + _at, _available - _at)) {
        _at += *length;
        return {*length > 0, *length};
    }
    // The decoder takes over from this block on.
    if (walking)
        _decoder->start(_data + _at, _available - _at);
    return _decoder->next();
}

qint64 AacFrameFinder::measure(const uchar *data, qint64 available)
{
    if (const std::optional<qint64> length = walk(data, available))
        return *length;
    return _decoder->measure(data, available);
}
