#pragma once
// The system alert sound, played as the audio services play it (the
// desktop's bell sound, else the X bell), which also reports it with
// "com.apple.systemBeep" on the distributed notification centre.
// Main thread only.

#include <functional>

void NSBeep();
// Tests: called on every beep before the sound (null: none).
void NSBeepSetObserver(std::function<void()> observer);
