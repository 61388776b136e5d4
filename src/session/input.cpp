#include "session/input.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>

namespace {

std::string unread;                // bytes read but not yet part of a whole line
std::deque<std::string> kept;      // whole lines read while the engine thought
bool ended = false;                // end of input or a read error seen

// One poll of standard input; `ms` 0 never blocks.
bool stdin_ready(int ms)
{
    pollfd p{STDIN_FILENO, POLLIN, 0};
    for (;;) {
        const int n = poll(&p, 1, ms);
        if (n >= 0)
            return n > 0;  // any revents: readable, hung up, error or closed
        if (errno != EINTR)
            return true;   // a failed test lets the next read report the failure
    }
}

// One read of what standard input holds (it waits when nothing is there).
void read_some()
{
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n > 0) {
            unread.append(buf, size_t(n));
            return;
        }
        if (n < 0 && errno == EINTR)
            continue;
        ended = true;
        return;
    }
}

// The first piece of `unread` when it is complete: up to and with a newline,
// or MAX_LINE_PIECE characters, or the rest once the input has ended.
bool take_piece(std::string& piece)
{
    const size_t window = std::min(unread.size(), MAX_LINE_PIECE);
    const size_t nl = unread.find('\n');
    size_t len;
    if (nl != std::string::npos && nl < window)
        len = nl + 1;
    else if (unread.size() >= MAX_LINE_PIECE || (ended && !unread.empty()))
        len = window;
    else
        return false;
    piece.assign(unread, 0, len);
    unread.erase(0, len);
    // As a C string: a NUL byte ends it, and so does its newline.
    piece.resize(std::strlen(piece.c_str()));
    if (!piece.empty() && piece.back() == '\n')
        piece.pop_back();
    return true;
}

} // namespace

bool read_line(std::string& line)
{
    if (!kept.empty()) {
        line = std::move(kept.front());
        kept.pop_front();
        return true;
    }
    while (!take_piece(line)) {
        if (ended)
            return false;
        read_some();
    }
    return true;
}

bool input_waiting() { return !kept.empty() || !unread.empty() || ended || stdin_ready(0); }

void idle_pause() { stdin_ready(100); }

void answer_arrived_lines(const std::function<bool(const std::string&)>& answer)
{
    while (!ended && stdin_ready(0)) {
        read_some();
        std::string line;
        while (take_piece(line))
            if (!answer(line))
                kept.push_back(std::move(line));
    }
}
