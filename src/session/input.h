// Standard input as the session reads it: whole command lines, read with
// read(2) so that nothing waits in a stream buffer that poll cannot see, and
// lines that arrive while the engine thinks kept until the session reads them.
#pragma once

#include <functional>
#include <string>

// Longest piece of a line handed over at once: a longer line arrives as
// several pieces, as from fgets with a 4096-byte buffer.
inline constexpr size_t MAX_LINE_PIECE = 4095;

// The next line, without its newline and cut at a NUL byte; waits for it.
// False at end of input or on a read error, once the lines kept are done.
bool read_line(std::string& line);

// True when read_line would not wait: a line (or part of one) is kept, or
// standard input is readable, has ended or failed.
bool input_waiting();

// The idle pause between looks at the engine's turn: 100 ms, ended early by input.
void idle_pause();

// While the engine thinks: takes, without waiting, the whole lines that have
// arrived, and hands each to `answer`. A line it answers (returns true for)
// is done; the others are kept, in order, for read_line.
void answer_arrived_lines(const std::function<bool(const std::string&)>& answer);
