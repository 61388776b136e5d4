#include "tools/epd.h"

#include <cinttypes>
#include <cstdio>
#include <iostream>
#include <string>

#include "core/board.h"
#include "core/move.h"
#include "core/perft.h"
#include "notation/notation.h"
#include "notation/san.h"
#include "search/search.h"

namespace {

constexpr int BM_TIME_MS = 1000;
constexpr int BM_DEPTH = 100;

// A perft count as written in the record: digits only. The full 64-bit range is
// read, so counts of deep perfts compare as they are; a number too large for it
// is marked as matching nothing.
bool read_count(const std::string& word, uint64_t& count, bool& too_large)
{
    if (!all_digits(word))
        return false;
    count = 0;
    too_large = false;
    for (const char ch : word) {
        const uint64_t digit = uint64_t(ch - '0');
        if (count > (UINT64_MAX - digit) / 10)
            too_large = true;
        else
            count = count * 10 + digit;
    }
    return true;
}

void perft_test(const Board& b, const std::string& text, const std::string& opcode,
                const std::string* operand)
{
    if (opcode.size() != 2 || opcode[1] < '0' || opcode[1] > '9')
        throw std::string("Bad format in D<digit> opcode");
    if (!operand)
        throw std::string("Missing operand in D<digit> opcode");
    uint64_t expected;
    bool too_large;
    if (!read_count(*operand, expected, too_large))
        throw std::string("Bad operand in D<digit> opcode");

    const int depth = opcode[1] - '0';
    const uint64_t n = perft(b, depth);
    std::printf("%s %" PRIu64 "\n", n == expected && !too_large ? "PASS" : "FAIL", n);
    if (n != expected || too_large)
        std::printf("Position %s fails at depth %i.\n", text.c_str(), depth);
}

// Clears the flag however the search ends.
struct RunningFlag {
    explicit RunningFlag(bool& f) : flag(f) { flag = true; }
    ~RunningFlag() { flag = false; }
    bool& flag;
};

void best_move_test(const Board& b, const std::string& text, const std::string* operand, bool& engine_running)
{
    if (!operand)
        throw std::string("Missing operand in bm opcode");
    const Move expected = from_san(b, *operand);
    const std::string san = to_san(b, expected);
    std::cout << "Trying " << text << " bm " << san << "\n";

    Search& search = the_search();
    search.set_fixed_time(BM_TIME_MS);
    search.show_thinking = true;
    Move found;
    {
        RunningFlag running(engine_running);
        found = search.choose_move(b, BM_DEPTH);
    }
    std::cout << (found == expected ? "PASS: " : "FAIL: ") << text << " bm " << san << "\n\n";
}

} // namespace

void run_epd(const WordList& words, bool& engine_running)
{
    std::string text;
    for (size_t i = 0; i < words.size() && i < 4; ++i)
        text += (i ? " " : "") + words[i];
    if (words.size() < 4) {
        std::printf("Incomplete position: %s\n", text.c_str());
        return;
    }
    Board b;
    if (!read_position(WordList(words.begin(), words.begin() + 4), true, b)) {
        std::printf("Illegal position: %s\n", text.c_str());
        return;
    }

    // Operations: an opcode and its operand, until the words run out or an
    // opcode is not one of ours.
    for (size_t i = 4; i < words.size();) {
        const std::string& opcode = words[i++];
        const std::string* operand = i < words.size() ? &words[i] : nullptr;
        if (opcode[0] == 'D') {
            perft_test(b, text, opcode, operand);
        } else if (opcode == "bm") {
            best_move_test(b, text, operand, engine_running);
        } else {
            return;
        }
        ++i;
    }
}
