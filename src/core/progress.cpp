/*
 * Keeps a running count visible on the error stream. Progress::add feeds tick, which stays silent
 * until the deadline next_ms has passed; finish, which the destructor also calls, closes the
 * display. The flag line_showing belongs to the process rather than to one Progress, so
 * progress_clear_line can erase a line without knowing which object drew it.
 */
#include "core/progress.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <utility>

#include "core/util.h"

namespace {
// A line of progress stands on the terminal, the cursor at its end.
bool line_showing = false;
} // namespace

ProgressMode progress_mode(bool beside_output)
{
    const char* setting = std::getenv("TORVIK_PROGRESS");
    if (setting && std::strcmp(setting, "1") == 0)
        return ProgressMode::LINES;
    if (setting && std::strcmp(setting, "0") == 0)
        return ProgressMode::OFF;
    if (!isatty(fileno(stderr)) || (beside_output && isatty(fileno(stdout))))
        return ProgressMode::OFF;
    return ProgressMode::TERMINAL;
}

std::string progress_line(const std::string& name, uint64_t count, const char* unit, uint64_t elapsed_ms,
                          bool done)
{
    // Multiplying first keeps the precision: 1500 counted in 2000 ms gives 750 per second. An
    // elapsed time of 0 is taken as 1 ms to avoid dividing by zero.
    const uint64_t rate = count * 1000 / (elapsed_ms ? elapsed_ms : 1);
    char text[160];
    std::snprintf(text, sizeof text, ": %" PRIu64 " %s, %" PRIu64 " %s/s, %.1f s%s", count, unit, rate, unit,
                  double(elapsed_ms) / 1000.0, done ? ", done" : "");
    return name + text;
}

Progress::Progress(std::string name_, const char* unit_, ProgressMode mode_)
    : name(std::move(name_)), unit(unit_), mode(mode_), start_ms(now_ms()), next_ms(start_ms + 1000)
{
}

void Progress::tick()
{
    const uint64_t now = now_ms();
    if (now < next_ms)
        return;
    // Measured from now, not from the old deadline, so a long gap between calls gives one line,
    // not a burst of overdue ones.
    next_ms = now + 1000;
    const std::string line = progress_line(name, total, unit, now - start_ms, false);
    if (mode == ProgressMode::TERMINAL) {
        std::fprintf(stderr, "\r%s\033[K", line.c_str());
        line_showing = true;
    } else {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
    std::fflush(stderr);
}

void progress_clear_line()
{
    if (!line_showing)
        return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    line_showing = false;
}

void Progress::finish()
{
    if (mode == ProgressMode::TERMINAL)
        progress_clear_line();
    else if (mode == ProgressMode::LINES)
        std::fprintf(stderr, "%s\n", progress_line(name, total, unit, now_ms() - start_ms, true).c_str());
    std::fflush(stderr);
    // Makes a second call, such as the destructor's after an explicit finish, print nothing; a
    // later add still counts but no longer reaches tick.
    mode = ProgressMode::OFF;
}
