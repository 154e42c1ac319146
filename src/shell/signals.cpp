#include "shell/signals.h"

#include <csignal>

#include "book/book.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace {

#ifdef _WIN32
// Called on a thread of its own. TRUE for an interrupt ignores it, as SIGINT is
// ignored elsewhere; for close, logoff and shutdown the process ends once this
// returns, so it does not return while the book is being written: the write
// ends the process itself when it is complete.
BOOL WINAPI onConsoleEvent(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
  if (deferExitForBookWrite(openingBook))
    for (;;) Sleep(INFINITE);
  return FALSE;
}
#else
// xboard ends its engines with SIGTERM; a book being rewritten is finished first.
extern "C" void onTerminate(int) {
  if (deferExitForBookWrite(openingBook)) return;
  std::signal(SIGTERM, SIG_DFL);
  std::raise(SIGTERM);
}
#endif

}  // namespace

void installSignalHandlers() {
#ifdef _WIN32
  SetConsoleCtrlHandler(onConsoleEvent, TRUE);
#else
  // xboard interrupts its engines on every move unless told otherwise.
  std::signal(SIGINT, SIG_IGN);
  std::signal(SIGTERM, onTerminate);
#endif
}
