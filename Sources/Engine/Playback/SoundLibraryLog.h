#pragma once

#include <QLoggingCategory>

// What OpenAL Soft and ALSA say themselves while a sound device is looked for and opened:
// "tandem.sound", off unless QT_LOGGING_RULES turns it on.
Q_DECLARE_LOGGING_CATEGORY(lcSound)

// Sends ALSA's messages to "tandem.sound" and keeps OpenAL Soft's own lines off standard error
// unless that category is on. Call before the first OpenAL call; only the first call does anything.
void routeSoundLibraryLog();
