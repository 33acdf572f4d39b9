// A probe linked into bench-only builds of a whole program (the editor's own main, or
// the minimal window), changing nothing in it. On its standard output it reports
//   painted NS   the monotonic clock once the first window has been painted
//   hwm KB       then, after an optional action and RAVO_PROBE_IDLE_MS (300) of idling,
//                the process's peak resident memory (VmHWM)
// and then it ends the event loop, so the program ends as it does when its window closes.
#pragma once

#include <QString>
#include <functional>

class QWidget;

// What to do once the first window has been painted; calls done when finished. Set by
// a static initializer of a probe that needs it; by default nothing is done.
extern void (*probe_action)(QWidget *window, std::function<void()> done);

// One "key value" line on the standard output, flushed at once.
void probe_say(const char *key, long long value);

// The process's peak resident memory so far (VmHWM), in kB.
long long peak_resident_kb();
