// The camera's settings file reader: load a file as the dialog does, then check that what was
// read survives being written out and read again.

#include "FuzzSupport.h"
#include "SettingService.h"

#include <QDir>
#include <QFile>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

QString settingsPath;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::quietParsers();
    QByteArray folder = QDir::tempPath().toLocal8Bit() + "/tandem-settings-fuzz-XXXXXX";
    if (!mkdtemp(folder.data()))
        fuzz::fail("cannot make a temporary folder");
    settingsPath = QString::fromLocal8Bit(folder) + QStringLiteral("/config.txt");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QFile file(settingsPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size))
        fuzz::fail("cannot write the settings file");
    file.close();

    SettingService service(nullptr);
    if (!service.load(settingsPath))
        return 0;

    // Sized, since the QByteArray overload of fromUtf8 would stop at a zero byte.
    const QByteArray bytes = SettingService::format(service.propeties);
    const QString written = QString::fromUtf8(bytes.constData(), bytes.size());
    const QList<SettingEntry> again = SettingService::parse(written);
    fuzz::check(again == service.propeties, "the entries change when written out and read again");

    for (const SettingEntry &entry : std::as_const(service.propeties)) {
        fuzz::check(!entry.key.isEmpty(), "an entry without a key");
        const std::optional<qint64> value = service.intValue(entry.key);
        service.updateValue(entry.key, value);
        if (value)
            fuzz::check(service.intValue(entry.key) == value, "an integer changes when written back");
    }
    return 0;
}
