#pragma once
// Pauses and stops shared by the workers. Each worker lives in a QThread of its
// own; its pauses are nested event loops so that queued calls keep being served.

#include <QThread>

namespace worker {

// True once the current thread has been asked to stop (its owner called
// requestStop). A loop that retries with pauses tests this after every pause:
// once a thread has been told to quit, nested event loops return at once.
bool stopRequested();

// Waits `ms` milliseconds in a nested event loop. Returns false, possibly
// early, when the current thread has been asked to stop.
bool pause(int ms);

// Marks the thread as asked to stop, so that retry loops inside it leave at
// their next pause. Call it before emitting the worker's exit().
void requestStop(QThread* thread);

// Waits in 100 ms nested event loops until `thread` has finished, for at most
// `boundMs`. Returns true when it finished.
bool waitFinished(QThread* thread, int boundMs = 5000);

// The end of every worker destructor: waits for the thread as above, then
// deletes it. A thread still running after the bound is never deleted (Qt
// aborts on that): one line is written, its finished() is disconnected from
// the worker's clean-up, and the thread object is left alone. `thread` is set
// to null either way.
void finishThread(QThread*& thread, const char* owner);

} // namespace worker
