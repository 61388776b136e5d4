// EPD: one test record of Extended Position Description, the four position
// fields followed by operations. D<digit> <count> checks a perft count and
// bm <SAN> checks the move the search finds in one second; each test prints a
// PASS or FAIL line.
#pragma once

#include "core/util.h"

// The words that follow EPD on the command line. A record with fewer than four
// position fields, or whose position fails the checks made on positions from
// outside, gets one line saying so and nothing is tested. Processing stops
// silently at the first opcode that is neither D<digit> nor bm. A bad D opcode,
// a bad or missing operand, and a bm move that cannot be read are thrown as
// error texts; the tests already run stay printed.
//
// A bm test sets a fixed second per move and shows the thinking; the game's
// `engine_running` is set during the search and left clear.
void run_epd(const WordList& words, bool& engine_running);
