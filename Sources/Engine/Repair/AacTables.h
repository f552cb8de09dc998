#pragma once

#include <QtGlobal>

// The Huffman codebooks and the band edges of AAC's raw data blocks, as the standard lists them.
namespace AacTables {

struct Codebook {
    const quint32 *codes = nullptr;
    const quint8 *bits = nullptr;
    int size = 0;
};

// Scale factors: 121 differences, the symbol 60 standing for no change.
Codebook scalefactors();
// Spectra: books 1 to 11.
Codebook spectral(int book);

struct Bands {
    // count + 1 edges, in spectral lines of one window.
    const quint16 *edges = nullptr;
    int count = 0;
};

// The scale factor bands of a 1024-line window and of a 128-line short window, by the sampling
// frequency index of the AudioSpecificConfig (0 to 12); none past it.
Bands longWindow(int samplingIndex);
Bands shortWindow(int samplingIndex);

}  // namespace AacTables
