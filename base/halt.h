#pragma once
// Ending the process from inside a mode: the program entry catches the
// signal, destroys the forms (their destroy handlers run) and exits with the
// code. Never raised inside a window procedure or timer handler.

namespace base {

struct HaltSignal {
    int exitCode = 0;
};

[[noreturn]] inline void Halt(int exitCode)
{
    throw HaltSignal{exitCode};
}

}  // namespace base
