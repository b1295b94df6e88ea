#pragma once

namespace kivo {

// Finds out whether a multitasker shares the machine and chooses the local screen memory.
void detectMultitasker();
// Hands the rest of this time slice back while the door only waits.
void releaseTimeSlice();

}  // namespace kivo
