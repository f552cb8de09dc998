#pragma once

// Puts the calling thread below the others of the process (a nice value 10 higher), so the
// window's thread and the picture path win the CPU when both want it. Only ever lowers: a thread
// cannot take a priority back without privileges, so call it on threads kept for such work alone.
void lowerThreadPriority();

// The calling thread's nice value (higher is lower priority).
int threadNiceValue();
