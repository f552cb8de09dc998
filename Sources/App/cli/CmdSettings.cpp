/*
 * Prints or changes the settings file of a camera card through the shared SettingService. The
 * steps run from cheap to lasting: parse the arguments, check each assignment, find the card, load
 * the file, check that the keys are in it, update, save. A failure returns at once, so no value is
 * updated until every check has passed. Without assignments the command ends after loading and
 * prints the entries.
 */
#include "CliOutput.h"
#include "Commands.h"

#include "SettingService.h"

#include <QFileInfo>

#include <algorithm>

namespace {

// The keys the camera settings dialog edits; no other entry of the file can be changed here.
const QStringList kSettingKeys = {
    "LANGUAGE",   "GPS Speed Display", "MIC Volume",  "Speaker Volume", "LCD_TIME_OUT",
    "SummerTime", "Format Year",       "Format Month", "Format Day",    "Time zone",
    "InfBitRate", "Driving Accelerator", "INF_SEC_LED", "FVSA",
};

// Lists the keys from kSettingKeys, the same list that assignments are checked against, so a key
// added there shows up here too.
void printHelp()
{
    QByteArray text =
        "usage: tandem-cli settings [--card PATH] [KEY=VALUE ...]\n\n"
        "Without assignments, prints the camera card's settings file as key=value lines.\n"
        "With assignments, sets those keys to integer values and writes the file back.\n"
        "The card is the last mounted removable volume holding Parameter/config.txt,\n"
        "or PATH when given. Keys that can be set:\n";
    for (const QString &key : kSettingKeys)
        text += "  " + key.toUtf8() + "\n";
    cli::print(text);
}

}  // namespace

int runSettings(const QStringList &args)
{
    QString card;
    // Kept apart from card, which is filled in later when the card is searched for. The flag still
    // tells at the end which way to save, and it exposes an empty "--card=".
    bool cardGiven = false;
    QStringList assignments;
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (arg == "--help" || arg == "-h") {
            printHelp();
            return 0;
        }
        if (arg == "--card") {
            if (i + 1 >= args.size())
                return cli::usage("settings", "--card needs a path");
            card = args[++i];
            cardGiven = true;
        } else if (arg.startsWith("--card=")) {
            // Skips the 7 characters of "--card=".
            card = arg.mid(7);
            cardGiven = true;
        } else if (arg.startsWith("-") && !arg.contains('=')) {
            return cli::usage("settings", QString("unknown option '%1'").arg(arg));
        } else {
            // Anything with an equals sign lands here, even with a leading dash: a mistyped
            // "--crad=/x" is later refused as an unknown key, not as an unknown option.
            assignments << arg;
        }
    }
    if (cardGiven && card.isEmpty())
        return cli::usage("settings", "--card needs a path");

    // Read and check every assignment before touching anything, so a bad one writes nothing.
    QList<QPair<QString, qint64>> changes;
    for (const QString &assignment : assignments) {
        const int equals = assignment.indexOf('=');
        // Refuses both a missing equals sign (-1) and an empty key (0). "MIC Volume=3" splits at
        // 10 into "MIC Volume" and "3"; a second equals sign would stay in the value.
        if (equals <= 0)
            return cli::usage("settings", QString("'%1' is not KEY=VALUE").arg(assignment));
        const QString key = assignment.left(equals);
        const QString text = assignment.mid(equals + 1);
        // The comparison is exact, so "mic volume" is refused.
        if (!kSettingKeys.contains(key))
            return cli::fail("settings", QString("unknown key '%1' (tandem-cli settings --help lists the keys)").arg(key));
        const std::optional<qint64> value = SettingService::parseInteger(text);
        if (!value)
            return cli::fail("settings", QString("the value of '%1' must be an integer, not '%2'").arg(key, text));
        // A key given twice is kept twice and updated in command-line order.
        changes.append({key, *value});
    }

    SettingService &service = SettingService::shared();
    if (!cardGiven) {
        card = service.cameraCard();
        if (card.isEmpty())
            return cli::fail("settings", "no camera card found: no mounted removable volume holds Parameter/config.txt");
    }
    // The two are joined as plain text; no separator is added here.
    const QString file = card + SettingService::kSettingsFile;
    if (!QFileInfo(file).isFile())
        return cli::fail("settings", QString("no settings file at %1").arg(file));
    if (!service.load(file))
        return cli::fail("settings", QString("cannot read %1 as UTF-8 text").arg(file));

    if (changes.isEmpty()) {
        cli::print(SettingService::format(service.propeties));
        return 0;
    }

    // Like the dialog, only entries already in the file change; a missing one is not added.
    for (const auto &change : changes) {
        // All keys are looked up in a pass of their own. If they were updated in the same loop, a
        // missing second key would leave the first already changed in the shared service.
        const bool present = std::any_of(service.propeties.cbegin(), service.propeties.cend(),
                                         [&](const SettingEntry &entry) { return entry.key == change.first; });
        if (!present)
            return cli::fail("settings", QString("key '%1' is not in %2").arg(change.first, file));
    }
    for (const auto &[key, value] : changes)
        service.updateValue(key, value);

    // A card named by the user is passed along explicitly; save() gets no path from here.
    const bool saved = cardGiven ? service.saveToCard(card) : service.save();
    if (!saved)
        return cli::fail("settings", QString("settings not written: %1").arg(service.saveError()));
    return 0;
}
