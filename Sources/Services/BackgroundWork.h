#pragma once

#include <functional>

// Runs work on a pool of threads kept below the window's priority (lowerThreadPriority), for
// long work a window starts (an import, a find over a year of drives) that must not take the CPU
// from the window's own thread. The application waits for what is running before it ends.
// Main thread only.
void runInBackground(std::function<void()> work);
