#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

struct _DEC_INFO;

// The user's picture adjustment (brightness and contrast, -50 to 50 each), one for every view of
// the process, as the window sets it through the playback manager. The views read it when they
// draw, so a change shows at once, also while paused.
namespace pictureAdjust {
extern std::atomic<int32_t> brightness;
extern std::atomic<int32_t> contrast;
}  // namespace pictureAdjust

// The values the scaler takes for the user's brightness and contrast (-50 to 50 each).
struct ScalerColour {
    int brightness;
    int contrast;
    int saturation;

    static ScalerColour fromUser(int32_t bright, int32_t contrast);
};

// How a picture's Y, Cb and Cr (each 0..1, as a texture reads 8-bit samples) become R, G and B
// (0..1): rgb = matrix * yuv + offset, matrix column-major (one column per input). It is the
// transform FFmpeg's scaler applies for the same picture with sws_setColorspaceDetails and
// ScalerColour::fromUser, so a view's shader shows what the snapshot and the old RGB path show.
struct PictureColour {
    float matrix[9];
    float offset[3];

    // colorSpace and colorRange are FFmpeg's AVColorSpace and AVColorRange of the picture; a
    // picture without a matrix of its own is read as BT.601, as the scaler reads it.
    static PictureColour forPicture(int colorSpace, int colorRange, int32_t bright, int32_t contrast);
    // The scaler's matrix table (sws_getCoefficients) for a picture's colour space.
    static int scalerColourSpace(int colorSpace);
};

// A decoded picture record (yuv420p or nv12) as packed RGB24, converted once by FFmpeg's scaler
// with the given adjustment; rows are width * 3 bytes. Empty if the record holds no picture.
std::vector<uint8_t> pictureToRgb24(const _DEC_INFO &picture, int32_t bright, int32_t contrast);
