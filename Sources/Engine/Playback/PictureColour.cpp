/*
 * Works out how a decoded YUV picture becomes RGB under the user's brightness and contrast, in two
 * ways. forPicture gives a matrix and an offset for samples of 0..1, while pictureToRgb24 has
 * libswscale convert a whole picture to packed bytes. Both take their coefficients by way of
 * scalerColourSpace and the settings from ScalerColour::fromUser, so a change there reaches both,
 * whereas a change to forPicture's arithmetic alone makes them differ.
 */
#include "PictureColour.h"

#include "DecInfo.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace pictureAdjust {
std::atomic<int32_t> brightness{10};
std::atomic<int32_t> contrast{10};
}  // namespace pictureAdjust

ScalerColour ScalerColour::fromUser(int32_t bright, int32_t contrast)
{
    // Settings are hundredths, turned into 16.16 fixed point where 65536 is 1.0; the 50 rounds to
    // nearest for sums above zero. Brightness 10 gives 655410 / 100 = 6554, and contrast 10 gives
    // 7209010 / 100 = 72090, about 1.1.
    return {int((int64_t(bright) * 65536 + 50) / 100),
            int(((int64_t(contrast) + 100) * 65536 + 50) / 100), 65536};
}

int PictureColour::scalerColourSpace(int colorSpace)
{
    switch (colorSpace) {
    case AVCOL_SPC_BT709:
        return SWS_CS_ITU709;
    case AVCOL_SPC_FCC:
        return SWS_CS_FCC;
    case AVCOL_SPC_SMPTE240M:
        return SWS_CS_SMPTE240M;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
        return SWS_CS_BT2020;
    default:
        return SWS_CS_DEFAULT;
    }
}

PictureColour PictureColour::forPicture(int colorSpace, int colorRange, int32_t bright, int32_t contrast)
{
    // As libswscale's ff_yuv2rgb_c_init_tables works it out, in its 16.16 fixed point.
    const int *table = sws_getCoefficients(scalerColourSpace(colorSpace));
    const ScalerColour user = ScalerColour::fromUser(bright, contrast);
    const bool fullRange = colorRange == AVCOL_RANGE_JPEG;
    int64_t crv = table[0];
    int64_t cbu = table[1];
    // The table holds the green coefficients as positive numbers, but green falls as U and V rise.
    int64_t cgu = -table[2];
    int64_t cgv = -table[3];
    int64_t cy = 1 << 16;
    int64_t oy = 0;
    if (!fullRange) {
        // Limited-range luma has 219 steps from 16 to 235, stretched here to 255: 65536 * 255 /
        // 219 = 76309, about 1.164.
        cy = (cy * 255) / 219;
        oy = 16 << 16;
    } else {
        // The table's chroma coefficients are meant for the 224 steps of limited range, so full
        // range scales them down.
        crv = (crv * 224) / 255;
        cbu = (cbu * 224) / 255;
        cgu = (cgu * 224) / 255;
        cgv = (cgv * 224) / 255;
    }
    cy = (cy * user.contrast) >> 16;
    // Two 16.16 factors are multiplied in, hence the shift by 32.
    crv = (crv * user.contrast * user.saturation) >> 32;
    cbu = (cbu * user.contrast * user.saturation) >> 32;
    cgu = (cgu * user.contrast * user.saturation) >> 32;
    cgv = (cgv * user.contrast * user.saturation) >> 32;
    // Brightness 6554 lowers the black point by 256 * 6554 / 65536, about 25.6 levels, which y
    // then scales along with the luma.
    oy -= 256LL * user.brightness;

    const double y = double(cy) / 65536;
    const double vr = double(crv) / 65536;
    const double ub = double(cbu) / 65536;
    const double ug = double(cgu) / 65536;
    const double vg = double(cgv) / 65536;
    // In 8-bit levels: R = y (Y - oy) + vr (V - 128), G = y (Y - oy) + ug (U - 128) + vg (V - 128),
    // B = y (Y - oy) + ub (U - 128); divided through by 255 for samples and colours of 0..1.
    const double base = -y * (double(oy) / 65536) / 255;
    const double half = 128.0 / 255;
    PictureColour colour{};
    // The order is by column: what Y gives to R, G and B, then U, then V.
    const double m[9] = {y, y, y, 0, ug, ub, vr, vg, 0};
    for (int i = 0; i < 9; ++i)
        colour.matrix[i] = float(m[i]);
    colour.offset[0] = float(base - vr * half);
    colour.offset[1] = float(base - (ug + vg) * half);
    colour.offset[2] = float(base - ub * half);
    return colour;
}

std::vector<uint8_t> pictureToRgb24(const _DEC_INFO &picture, int32_t bright, int32_t contrast)
{
    const int width = picture.nWidth;
    const int height = picture.nHeight;
    if (picture.nStreamType != 0 || width <= 0 || height <= 0 || !picture.data[0])
        return {};
    if (picture.nFormat != AV_PIX_FMT_YUV420P && picture.nFormat != AV_PIX_FMT_NV12)
        return {};
    SwsContext *scaler = sws_getContext(width, height, AVPixelFormat(picture.nFormat), width, height,
                                        AV_PIX_FMT_RGB24, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
    if (!scaler)
        return {};
    const ScalerColour user = ScalerColour::fromUser(bright, contrast);
    const int *table = sws_getCoefficients(PictureColour::scalerColourSpace(picture.nColorSpace));
    // The 1 after the second table asks for full-range RGB.
    sws_setColorspaceDetails(scaler, table, picture.nColorRange == AVCOL_RANGE_JPEG ? 1 : 0, table, 1,
                             user.brightness, user.contrast, user.saturation);
    std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
    uint8_t *out[4] = {rgb.data(), nullptr, nullptr, nullptr};
    int outLines[4] = {width * 3, 0, 0, 0};
    const uint8_t *in[4] = {picture.data[0], picture.data[1], picture.data[2], nullptr};
    int inLines[4] = {picture.linesize[0], picture.linesize[1], picture.linesize[2], 0};
    sws_scale(scaler, in, inLines, 0, height, out, outLines);
    sws_freeContext(scaler);
    return rgb;
}
