// The Universal Chess Interface. A console line "uci" switches the session to
// it for the rest of the run; from then on every line is a UCI command.
#pragma once

#include <string>

// Switches to UCI and answers the handshake.
void uci_enter();

// Runs one line in UCI mode; false for quit.
bool uci_dispatch(const std::string& line);
