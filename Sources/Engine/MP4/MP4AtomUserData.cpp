#include "MP4Atom.h"

#include "ParserLogging.h"

// The camera's vendor box and its children: firmware version, GPS records, G-sensor samples.

void MP4Atom::createUDATAtom(IFBytesData &data)
{
    const qint64 textLength = quint32(data.getInt32());
    if (textLength < 4)
        throw BytesOutOfRange("udat text record shorter than its length field");
    const QString text = data.getString(quint64(textLength - 4)).value_or(QStringLiteral("(null)"));
    qCDebug(lcMp4, "   %s", qUtf8Printable(text));

    const qint64 byteLength = quint32(data.getInt32());
    if (byteLength < 4)
        throw BytesOutOfRange("udat byte record shorter than its length field");
    const QByteArray bytes = data.getBytes(quint64(byteLength - 4));
    // The camera's own summary of what it recorded ("F1280x720 R1280x720 30fps").
    qCInfo(lcMp4, "udat: %s", bytes.constData());

    // The camera pads the box with zero bytes; the first zero size ends the list.
    while (data.remaining() > 0) {
        auto child = createAtomFromData(data, depth + 1);
        if (!child)
            break;
        adopt(std::move(child), udat_children);
    }
}

void MP4Atom::readFwvr(IFBytesData &data)
{
    const QString firmware = data.getString(32).value_or(QStringLiteral("(null)"));
    qCDebug(lcMp4, "Firmware Version  %s", qUtf8Printable(firmware));
}
