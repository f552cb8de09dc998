/*
 * Makes the FFmpeg decoder behind the interface, whose own open and play return -1.
 */
#include "IDecoder.h"

#include "FFMpegDecoder.h"

std::unique_ptr<IDecoder> IDecoder::create()
{
    return std::make_unique<FFMpegDecoder>();
}

int32_t IDecoder::openFile(const QString &path)
{
    return -1;
}

int32_t IDecoder::playFile()
{
    return -1;
}
