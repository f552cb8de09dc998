#include "CliOutput.h"
#include "Commands.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLoggingCategory>

#include <clocale>

namespace {

void printHelp()
{
    QByteArray text = "usage: tandem-cli COMMAND [ARGS...]\n\n"
                      "Reads dash camera recordings without opening a window.\n\ncommands:\n";
    for (const Command &command : kCommands)
        text += "  " + QByteArray(command.name).leftJustified(10) + command.summary + "\n";
    text += "\nRun 'tandem-cli COMMAND --help' for a command's options; 'tandem-cli --version' prints the\n"
            "version.\n\n"
            "The answer goes to standard output and nothing else does. A failure is one line on standard\n"
            "error, 'tandem-cli: COMMAND: reason', with the exit status 1; a usage error likewise with 2.\n";
    cli::print(text);
}

}  // namespace

int main(int argc, char *argv[])
{
    // Without TZ the C library looks at /etc/localtime again at every local-time conversion, and
    // listing a full card makes tens of thousands of them; naming that same file reads it once.
    // Set before anything else runs, as the environment is not safe to change under other threads.
    if (!qEnvironmentVariableIsSet("TZ") && QFileInfo::exists(QStringLiteral("/etc/localtime")))
        qputenv("TZ", ":/etc/localtime");
    QCoreApplication app(argc, argv);
    // Qt takes the whole locale from the environment; numbers handed to FFmpeg as text (filter
    // graphs, options) must keep their decimal point in every language.
    std::setlocale(LC_NUMERIC, "C");
    QCoreApplication::setOrganizationName("Tandem");
    QCoreApplication::setApplicationName("Tandem");
    // Engine log lines are diagnostics: off unless QT_LOGGING_RULES, which Qt applies after these
    // rules, turns categories on. Rules for other categories leave them off.
    QLoggingCategory::setFilterRules("tandem.*=false");

    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return cli::usage(nullptr, "expected a COMMAND");
    if (args.first() == "--help" || args.first() == "-h") {
        printHelp();
        return 0;
    }
    if (args.first() == "--version") {
        cli::print("tandem-cli " TANDEM_VERSION "\n");
        return 0;
    }
    const QString name = args.takeFirst();
    for (const Command &command : kCommands) {
        if (name == QLatin1String(command.name))
            return command.run(args);
    }
    return cli::usage(nullptr, QString("unknown command '%1'").arg(name));
}
