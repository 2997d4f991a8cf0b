// Waiting for one key on the terminal of standard input, without echo. The terminal's mode is
// changed only for the wait, and whatever ends the wait, a key or a signal, finds it put back.
#pragma once

namespace brenthusk::platform::posix {

// Discards keys already typed, waits for one key, then discards the rest of what that key
// sent (an arrow or a function key sends several bytes). INT, QUIT, TERM and HUP during the
// wait put the terminal's mode back and then take their usual effect; TSTP puts it back,
// stops, and on CONT the wait goes on.
void await_terminal_key();

}  // namespace brenthusk::platform::posix
