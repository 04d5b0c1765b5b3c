// A signal that a call of the library may raise in the calling thread
// (SIGPIPE from a write to a closed pipe), kept from the program: blocked in
// this thread for the holder's life, and taken away at its end if it became
// pending meanwhile.
#pragma once

#include <csignal>

namespace quorlin {

class SignalHeld {
  public:
    explicit SignalHeld(int signal);
    ~SignalHeld();
    SignalHeld(const SignalHeld&) = delete;
    SignalHeld& operator=(const SignalHeld&) = delete;

  private:
    int signal_;
    sigset_t held_, previous_;
    bool pendingBefore_;
};

} // namespace quorlin
