#include "search/timecontrol.h"

#include <cctype>
#include <string>

void TimeControl::set_fixed_time(int64_t ms)
{
    mode = EXACT;
    fixed_time = ms;
    moves_ptc = time_ptc = increment = time_remaining = moves_remaining = -1;
}

void TimeControl::clear_time_control()
{
    set_fixed_time(-1);
    fixed_depth = -1;
    deadline = 0;
}

// ST seconds: a fixed time per move. The depth limit stays. The numbers of all
// time commands are 32-bit (to_number saturates), so their products in
// milliseconds fit 64 bits with room to spare. The seconds may have a
// fraction ("0.5", ".25"); its first three decimals are the milliseconds.
void TimeControl::st_command(const WordList& words)
{
    const std::string& text = word(words, 1);
    int64_t ms = int64_t(to_number(text)) * 1000;
    size_t i = text.find_first_not_of(" \t");
    const bool negative = i != std::string::npos && text[i] == '-';
    if (i != std::string::npos && (text[i] == '-' || text[i] == '+'))
        ++i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
        ++i;
    if (i < text.size() && text[i] == '.') {
        int64_t fraction = 0;
        int64_t place = 100;
        for (++i; place > 0 && i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
            fraction += (text[i] - '0') * place;
            place /= 10;
        }
        ms += negative ? -fraction : fraction;
    }
    set_fixed_time(ms);
}

// SD depth: a depth limit, used only when positive.
void TimeControl::sd_command(const WordList& words) { fixed_depth = to_number(word(words, 1)); }

// TIME centiseconds: the time left on the engine's clock.
void TimeControl::time_command(const WordList& words) { time_remaining = int64_t(to_number(word(words, 1))) * 10; }

// LEVEL moves base increment: base is minutes or minutes:seconds; the increment
// is in seconds. Fewer than three arguments change nothing. A move count that
// is not a plain number is refused: nothing changes and the error is reported.
void TimeControl::level_command(const WordList& words)
{
    if (words.size() < 4)
        return;
    if (!all_digits(words[1]))
        throw std::string("LEVEL: the number of moves must be digits only: " + words[1]);
    const int moves = to_number(words[1]);
    const std::string& base = words[2];
    int minutes, seconds;
    const size_t colon = base.find(':');
    if (colon == std::string::npos) {
        minutes = to_number(base);
        seconds = 0;
    } else {
        minutes = colon == 0 ? 0 : to_number(base.substr(0, colon));
        seconds = to_number(base.substr(colon + 1));
    }
    const int inc = to_number(words[3]);

    fixed_time = -1;
    moves_ptc = moves;
    time_ptc = (int64_t(minutes) * 60 + seconds) * 1000;
    increment = inc;
    mode = inc >= 1 ? ICS : CONVENTIONAL;
    if (time_ptc > 0)
        time_remaining = time_ptc;
    if (moves > 0)
        moves_remaining = moves;
}

// Deadline rule. A clock mode whose remaining time was never given (LEVEL with
// no base time and no TIME) gets a fixed budget instead of a formula that has
// nothing to work on. A move count longer than any game can last is a control
// that never comes round: the rest of the game is played on the clock as it
// stands, as in sudden death. With no time control at all but a depth limit
// (SD alone), the search has no deadline: the depth limit ends it.
void TimeControl::set_deadline(uint64_t now)
{
    if (mode == EXACT && fixed_time == -1 && fixed_depth > 0) {
        deadline = 0;
        return;
    }
    int64_t budget;
    if (mode == EXACT || fixed_time >= 0)
        budget = fixed_time;
    else if (time_remaining < 0)
        budget = UNKNOWN_CLOCK_BUDGET_MS;
    else if (moves_remaining <= 0 || moves_remaining > LONGEST_GAME_MOVES)
        budget = (time_remaining - 1000) / 25;
    else
        budget = time_remaining / (int64_t(moves_remaining) + 5);
    // A negative budget is a deadline already past; it must not wrap round
    // below the clock's zero into the far future (0 would mean no deadline).
    if (budget >= 0)
        deadline = now + uint64_t(budget);
    else
        deadline = uint64_t(-budget) < now ? now - uint64_t(-budget) : 1;
}

int TimeControl::depth_limit(int max_depth) const
{
    return fixed_depth > 0 && fixed_depth < max_depth ? fixed_depth : max_depth;
}

// After the engine's move. An unset (negative) remaining time counts as larger
// than any elapsed time, so in a fixed-time mode it keeps running down below -1.
void TimeControl::update_clock(uint64_t elapsed)
{
    if (elapsed < uint64_t(time_remaining))
        time_remaining -= int64_t(elapsed);
    else
        time_remaining = 0;
    if (moves_remaining <= 0)
        moves_remaining = moves_ptc;
    else
        --moves_remaining;
}
