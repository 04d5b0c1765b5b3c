// Threads the library starts inside a program it does not know.
#pragma once

#include <functional>
#include <thread>

namespace quorlin {

// Runs body on a new thread that blocks every signal, so that the program's
// signals reach only its own threads, and that runs at the normal time-sharing
// policy and at the caller's nice value from before any raise, whatever the
// caller's now, so that it can never starve a real-time caller.
// Throws as std::thread does when no thread can be had.
std::thread startLibraryThread(std::function<void()> body);

// In a child of fork, where the thread does not exist: makes `thread` empty
// without joining or detaching what it named (the C library may already have
// given that thread's memory to another).
void forgetLibraryThread(std::thread& thread);

} // namespace quorlin
