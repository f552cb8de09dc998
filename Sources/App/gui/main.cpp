#include "AppDelegate.h"
#include "MainViewController.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLoggingCategory>
#include <QUrl>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

Q_LOGGING_CATEGORY(lcApp, "tandem.app")

// Once the window is closed, work still running off its thread (a recording being opened or
// measured on a file that never answers, an export, a copy) has this long to end; then the
// program leaves without it rather than hang. The preferences are saved as the window closes.
constexpr auto kCloseGrace = std::chrono::seconds(5);

// --version and --help are answered before any window exists, so they work without a display.
bool answeredWithoutWindow(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("tandem %s\n", TANDEM_VERSION);
            return true;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf("usage: tandem [PATH...]\n\n"
                        "Plays the front and rear recordings of a two-channel dash camera.\n"
                        "Each PATH, a folder or a recording, is added to the list at start.\n\n"
                        "  --version  print the version and exit\n"
                        "  --help     print this help and exit\n");
            return true;
        }
    }
    return false;
}

}  // namespace

// tandem [PATH...]: every PATH, a folder or a recording, is added to the list as if chosen in
// the open panel.
int main(int argc, char *argv[])
{
    if (answeredWithoutWindow(argc, argv))
        return 0;
    // A desktop program prints nothing unless asked. Tandem's log lines and the warnings of Qt's
    // own modules (the map's QML among them) are off unless QT_LOGGING_RULES, which Qt applies
    // after these rules, turns categories on. Critical and fatal messages still come, and so do
    // the platform's warnings, which say why a window cannot open (no display, for one).
    QLoggingCategory::setFilterRules(QStringLiteral("tandem.*=false\n*.warning=false\nqt.qpa.*.warning=true"));

    QApplication app(argc, argv);
    // Qt takes the whole locale from the environment; numbers handed to FFmpeg as text (filter
    // graphs, options) must keep their decimal point in every language. The window's own texts
    // follow QLocale, which this does not touch.
    std::setlocale(LC_NUMERIC, "C");
    app.setApplicationVersion(QStringLiteral(TANDEM_VERSION));
    AppDelegate delegate(app);
    // The installed theme icon, else the one built in (the delegate has loaded the resources).
    app.setWindowIcon(QIcon::fromTheme(QStringLiteral("tandem"), QIcon(QStringLiteral(":/icons/tandem.png"))));

    MainViewController window;
    window.restorePreferences();
    window.show();

    QList<QUrl> locations;
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    for (const QString &path : arguments)
        locations.append(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    window.scanLocations(locations);

    const int result = app.exec();
    // From here the window and its services wait for their threads as they go.
    std::thread([result] {
        std::this_thread::sleep_for(kCloseGrace);
        qCWarning(lcApp) << "background work did not end within" << kCloseGrace.count() << "s of closing; leaving";
        std::_Exit(result);
    }).detach();
    return result;
}
