#pragma once

#include "IFBytesData.h"

#include <QByteArray>

#include <memory>
#include <vector>

// One MPEG-4 descriptor (ES descriptor, decoder configuration, decoder-specific information)
// from an esds box. A descriptor whose length passes the end of its enclosing data, or whose
// fields do not fit its length, is malformed: createDescriptor then returns none, and so does a
// descriptor nested deeper than kMaxDepth.
class MP4Descriptor
{
public:
    // Real descriptors nest three levels; the cap keeps a hostile file off the stack.
    static constexpr int kMaxDepth = 32;

    static std::unique_ptr<MP4Descriptor> createDescriptor(IFBytesData &data, int depth = 0);

    qint32 type = 0;
    qint32 size = 0;
    qint32 read = 0;
    std::vector<std::unique_ptr<MP4Descriptor>> children;
    QByteArray dsID;
    qint64 decSpecificDataOffset = 0;
    int depth = 0;

private:
    void createESDescriptor(IFBytesData &data);
    void createDecoderConfigDescriptor(IFBytesData &data);
    void createDecSpecificInfoDescriptor(IFBytesData &data);
    bool addChild(IFBytesData &data);
};
