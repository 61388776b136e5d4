// Start-up of the session and its command loop: lines are read and handed to
// the dispatcher, and the engine takes its turn whenever no input waits.
#pragma once

// Frame start values, the game state, the thinking output, unbuffered
// standard streams.
void session_init();

// Reads and runs command lines until end of input, a read error or QUIT.
void session_loop();
