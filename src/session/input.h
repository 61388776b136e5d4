// Standard input as the session reads it: whole command lines, read with
// read(2) so that nothing waits in a stream buffer that poll cannot see, and
// lines that arrive while the engine thinks kept until the session reads them.
#pragma once

#include <functional>
#include <string>

// Longest piece of a line handed over at once: a longer line arrives as
// several pieces, as from fgets with a 4096-byte buffer.
inline constexpr size_t MAX_LINE_PIECE = 4095;

// The longest piece from now on (UCI's whole games make long lines).
void set_max_line_piece(size_t n);

// The next line, without its newline and cut at a NUL byte; waits for it.
// False at end of input or on a read error, once the lines kept are done.
bool read_line(std::string& line);

// True when the last line read_line gave was cut off at the longest piece.
bool last_line_cut();

// True once standard input has ended or failed (lines may still be kept).
bool input_ended();

// True when read_line would not wait: a line (or part of one) is kept, or
// standard input is readable, has ended or failed.
bool input_waiting();

// The idle pause between looks at the engine's turn: 100 ms, ended early by input.
void idle_pause();

// While the engine thinks: hands `answer`, in order and without waiting, every
// whole line there is: the lines kept that it has not been offered since
// read_line last gave a line, those already read with an earlier one, and
// those the system holds. A line it answers (returns true for) is done; the
// others are kept, in order, for read_line. The pieces of an over-long line
// are never offered.
void answer_arrived_lines(const std::function<bool(const std::string&)>& answer);

// The same, waiting for lines, until `done` holds or the input ends.
void answer_lines_until(const std::function<bool(const std::string&)>& answer, const std::function<bool()>& done);
