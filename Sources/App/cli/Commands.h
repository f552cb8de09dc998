/*
 * Ties the name of each subcommand to its help summary and the function that runs it. The
 * program's main searches the table for its first argument and hands the remaining ones to the
 * matching function, whose result becomes the exit status. A new command needs a declaration, a
 * row and a definition.
 */
#pragma once

#include <QString>
#include <QStringList>

// One entry per subcommand of tandem-cli; each lives in its own Cmd*.cpp.
// A command returns the process exit status: 0 success, 1 failure, 2 usage error.
using CommandFunction = int (*)(const QStringList &args);

// The general help pads name to 10 columns, so a name of 10 or more letters would run into its
// summary.
struct Command {
    const char *name;
    const char *summary;
    // Gets the arguments after the command's name, without the name itself.
    CommandFunction run;
};

int runProbe(const QStringList &args);
int runList(const QStringList &args);
int runPlay(const QStringList &args);
int runTelemetry(const QStringList &args);
int runSettings(const QStringList &args);
int runRepair(const QStringList &args);
int runExport(const QStringList &args);
int runArchive(const QStringList &args);

// Rows appear in the help in this order. Loops over the table take its length from the array, so
// it needs no end marker.
inline const Command kCommands[] = {
    {"probe", "print what the MP4 reader finds in a recording", runProbe},
    {"list", "list the recordings under folders and files, as JSON", runList},
    {"play", "play a recording in real time without a window, report as JSON", runPlay},
    {"telemetry", "print a recording's G-sensor samples and GPS fixes (json, csv, gpx, kml, geojson, srt)", runTelemetry},
    {"settings", "print or change the camera card's settings file", runSettings},
    {"repair", "rebuild a recording cut off by a power loss into a playable copy, report as JSON", runRepair},
    {"export", "copy a span of recordings untouched, or composed into one video, into a folder", runExport},
    {"archive", "file a card's recordings into the archive, and find moments in it by place, time and event", runArchive},
};
