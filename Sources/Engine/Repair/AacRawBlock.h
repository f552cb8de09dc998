#pragma once

#include <QByteArray>

// Tells where an AAC raw data block ends by walking its syntax (sections, scale factors, pulses,
// noise shaping and the Huffman-coded spectra) without reconstructing any sound. It knows the
// low-complexity profile with 1024-line frames and one or two channels, which is what cameras
// write, also as the core of high-efficiency AAC; for the rest it says the block is not its kind,
// and a decoder must tell.
class AacRawBlock
{
public:
    enum class Outcome {
        Whole,       // the block is well formed and ends after length bytes
        Malformed,   // these bytes are not such a block, or it runs past the data
        Unsupported, // a block of a kind this reader does not walk
    };
    struct Result {
        Outcome outcome = Outcome::Malformed;
        qint64 length = 0;
    };

    // The standard holds a block to 6144 bits a channel; a block of a stream this reader walks
    // is never longer than this, whatever fill it carries, and no more is ever read.
    static constexpr qint64 kMaxBlockBytes = 8192;

    // config is the AudioSpecificConfig of the sound track.
    explicit AacRawBlock(const QByteArray &config);

    // False when the configuration is not one this reader walks: every block is Unsupported.
    bool isValid() const { return _channels > 0; }

    Result measure(const uchar *data, qint64 available) const;

private:
    int _samplingIndex = -1;
    // From the configuration: 1 or 2; 0 when not walkable.
    int _channels = 0;
};
