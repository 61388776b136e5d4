#include "session/input.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <deque>

namespace {

struct Piece {
    std::string text;
    bool cut;  // ended at the longest piece, not at a newline or the end of input
    bool tail; // the rest of a line an earlier piece was cut from
};

using Answer = std::function<bool(const std::string&)>;

std::string unread;         // bytes read but not yet part of a whole line
std::deque<Piece> kept;     // lines taken while the engine thought and left for read_line
size_t offered = 0;         // the kept lines, from the front, offered since read_line last gave one
bool ended = false;         // end of input or a read error seen
size_t max_piece = MAX_LINE_PIECE;
bool last_cut = false;
bool in_long_line = false; // the last piece taken was cut: the next one is its tail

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
bool take_piece(Piece& piece)
{
    const size_t window = std::min(unread.size(), max_piece);
    const size_t nl = unread.find('\n');
    size_t len;
    if (nl != std::string::npos && nl < window)
        len = nl + 1;
    else if (unread.size() >= max_piece || (ended && !unread.empty()))
        len = window;
    else
        return false;
    piece.cut = (nl == std::string::npos || nl >= window) && unread.size() >= max_piece;
    piece.tail = in_long_line;
    in_long_line = piece.cut;
    piece.text.assign(unread, 0, len);
    unread.erase(0, len);
    // As a C string: a NUL byte ends it, and so does its newline.
    piece.text.resize(std::strlen(piece.text.c_str()));
    if (!piece.text.empty() && piece.text.back() == '\n')
        piece.text.pop_back();
    return true;
}

// True when `answer` takes the piece. Only whole lines are offered: the pieces
// of a line over the longest piece are left for read_line.
bool answered(const Piece& piece, const Answer& answer)
{
    return !piece.cut && !piece.tail && answer(piece.text);
}

// Offers `answer`, in order, the kept lines it has not seen yet and then the
// whole lines read but not yet taken; those it does not take are kept.
void answer_waiting(const Answer& answer)
{
    for (size_t i = offered; i < kept.size();) {
        if (answered(kept[i], answer))
            kept.erase(kept.begin() + std::ptrdiff_t(i));
        else
            ++i;
    }
    Piece piece;
    while (take_piece(piece))
        if (!answered(piece, answer))
            kept.push_back(std::move(piece));
    offered = kept.size();
}

} // namespace

void set_max_line_piece(size_t n) { max_piece = std::max<size_t>(n, 1); }

bool read_line(std::string& line)
{
    Piece piece;
    // The lines still kept are offered again to the next answer, whoever asks.
    offered = 0;
    if (!kept.empty()) {
        piece = std::move(kept.front());
        kept.pop_front();
    } else {
        while (!take_piece(piece)) {
            if (ended)
                return false;
            read_some();
        }
    }
    line = std::move(piece.text);
    last_cut = piece.cut;
    return true;
}

bool last_line_cut() { return last_cut; }

bool input_ended() { return ended; }

bool input_waiting() { return !kept.empty() || !unread.empty() || ended || stdin_ready(0); }

void idle_pause()
{
    // A line already read needs no wait.
    if (!kept.empty() || !unread.empty() || ended)
        return;
    stdin_ready(100);
}

void answer_arrived_lines(const Answer& answer)
{
    // What is already here first: a line read with the one before it is not
    // in the system's pipe any more.
    answer_waiting(answer);
    while (!ended && stdin_ready(0)) {
        read_some();
        answer_waiting(answer);
    }
}

void answer_lines_until(const Answer& answer, const std::function<bool()>& done)
{
    answer_waiting(answer);
    while (!done() && !ended) {
        read_some();
        answer_waiting(answer);
    }
}
