#pragma once
// The system alert sound: the X bell of the application's display (nothing
// audible without one), after which "com.apple.systemBeep" goes out on the
// distributed notification centre, as the system reports every alert sound.
// Main thread only.

#include <functional>

void NSBeep();
// Tests: called on every beep before the sound (null: none).
void NSBeepSetObserver(std::function<void()> observer);
