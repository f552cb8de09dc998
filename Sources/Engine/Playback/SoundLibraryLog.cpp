#include "SoundLibraryLog.h"

#include <QString>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <mutex>

Q_LOGGING_CATEGORY(lcSound, "tandem.sound")

namespace {

using AlsaErrorHandler = void (*)(const char *file, int line, const char *function, int err, const char *format, ...);
using SetAlsaErrorHandler = int (*)(AlsaErrorHandler handler);

void logFromAlsa(const char *file, int line, const char *function, int err, const char *format, ...)
{
    if (!lcSound().isWarningEnabled())
        return;
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    QString message = QStringLiteral("ALSA %1:%2 (%3) %4")
                          .arg(QString::fromLocal8Bit(file))
                          .arg(line)
                          .arg(QString::fromLocal8Bit(function), QString::fromLocal8Bit(text));
    if (err)
        message += QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(err < 0 ? -err : err));
    qCWarning(lcSound).noquote() << message;
}

// OpenAL Soft loads ALSA itself, by its shared name; loading it first under that name gives
// both the same library, whose one error handler is then ours. Without ALSA nothing is needed.
void routeAlsa()
{
    void *alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!alsa)
        return;
    const auto setHandler = reinterpret_cast<SetAlsaErrorHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
    if (setHandler)
        setHandler(logFromAlsa);
    // The library stays loaded: the handler must outlive every device OpenAL opens.
}

}  // namespace

void routeSoundLibraryLog()
{
    static std::once_flag once;
    std::call_once(once, [] {
        routeAlsa();
        // OpenAL Soft 1.19 writes to standard error, or to a file it opens when the library is
        // loaded; it has no hook to hand its lines over. It reads its log level when it first
        // starts, so it is set here, unless the user has set it.
        if (!qEnvironmentVariableIsSet("ALSOFT_LOGLEVEL")) {
            const char *level = lcSound().isDebugEnabled() ? "3" : lcSound().isWarningEnabled() ? "2" : "0";
            qputenv("ALSOFT_LOGLEVEL", level);
        }
    });
}
