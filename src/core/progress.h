// A progress line on the error stream for long runs (PERFT, DIV, the PGN
// tools): the count so far, its rate and the time elapsed, about once a second.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

// When the line is shown: on a terminal it is rewritten in place ('\r') and
// erased at the end; with the environment variable TORVIK_PROGRESS=1 it is
// one line a second, newline-ended, and a last line with the totals; with
// TORVIK_PROGRESS=0, or when the error stream is not a terminal, never.
// `beside_output`: the run writes to standard output as it goes, so a line
// kept in place is shown only when standard output is not the terminal too.
enum class ProgressMode { OFF, TERMINAL, LINES };
ProgressMode progress_mode(bool beside_output = false);

// Erases a progress line that stands on the terminal, for a message to the
// error stream in its place; the next line of progress comes back below it.
void progress_clear_line();

// "NAME: COUNT UNIT, RATE UNIT/s, SECONDS s", with ", done" on the last line.
std::string progress_line(const std::string& name, uint64_t count, const char* unit, uint64_t elapsed_ms,
                          bool done);

class Progress {
public:
    Progress(std::string name_, const char* unit_) : Progress(std::move(name_), unit_, progress_mode()) {}
    Progress(std::string name_, const char* unit_, ProgressMode mode_);
    ~Progress() { finish(); }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    bool enabled() const { return mode != ProgressMode::OFF; }
    uint64_t count() const { return total; }
    // Adds to the count; reads the clock, and writes a line once a second has
    // passed since the last one. Cheap enough for every game or every subtree
    // of a perft, not for every node.
    void add(uint64_t n)
    {
        total += n;
        if (enabled())
            tick();
    }
    // Erases the terminal line or writes the totals; once.
    void finish();

private:
    void tick();
    std::string name;
    const char* unit;
    ProgressMode mode;
    uint64_t total = 0;
    uint64_t start_ms, next_ms;
};
