#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QtEndian>

#include <cstdint>
#include <vector>

// The samples of a 16-bit PCM WAV file as OpenAL Soft's wave output writes it.
struct WaveFile {
    int channels = 0;
    int rate = 0;
    int bits = 0;
    std::vector<int16_t> samples;

    static WaveFile read(const QString &path)
    {
        WaveFile wave;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return wave;
        const QByteArray bytes = file.readAll();
        if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
            return wave;
        int pos = 12;
        while (pos + 8 <= bytes.size()) {
            const QByteArray id = bytes.mid(pos, 4);
            uint32_t size = qFromLittleEndian<uint32_t>(bytes.constData() + pos + 4);
            const int body = pos + 8;
            if (id == "fmt " && body + 16 <= bytes.size()) {
                wave.channels = qFromLittleEndian<uint16_t>(bytes.constData() + body + 2);
                wave.rate = int(qFromLittleEndian<uint32_t>(bytes.constData() + body + 4));
                wave.bits = qFromLittleEndian<uint16_t>(bytes.constData() + body + 14);
            } else if (id == "data") {
                // A writer stopped early leaves the size unset; take what is there.
                const int available = bytes.size() - body;
                const int length = size == 0 || size > uint32_t(available) ? available : int(size);
                for (int i = 0; i + 1 < length; i += 2)
                    wave.samples.push_back(qFromLittleEndian<int16_t>(bytes.constData() + body + i));
                break;
            }
            pos = body + int(size + (size & 1));
        }
        return wave;
    }

    // The largest absolute sample in [from, to) seconds.
    int peak(double from, double to) const
    {
        int largest = 0;
        const size_t first = size_t(from * rate) * size_t(channels);
        const size_t last = std::min(samples.size(), size_t(to * rate) * size_t(channels));
        for (size_t i = first; i < last; ++i)
            largest = std::max(largest, std::abs(int(samples[i])));
        return largest;
    }
};

// OpenAL Soft reads its configuration once, at the first device opened: the first call points it
// at a 48 kHz mono 16-bit wave file in a folder of its own, and every call returns that file.
inline QString soundOutputWaveFile()
{
    static QTemporaryDir dir;
    static const QString wave = [] {
        QFile conf(dir.filePath("alsoft.conf"));
        conf.open(QIODevice::WriteOnly);
        conf.write("[general]\ndrivers=wave\nchannels=mono\nsample-type=int16\nfrequency=48000\n[wave]\nfile=");
        conf.write(QFile::encodeName(dir.filePath("out.wav")) + "\n");
        conf.close();
        qputenv("ALSOFT_CONF", QFile::encodeName(conf.fileName()));
        return dir.filePath("out.wav");
    }();
    return wave;
}
