/*
 * Implements the shared helpers: enum names, text splitting and conversion, the clock and the end
 * of a failed assertion. The text helpers keep no state between calls, and a list from tokenize
 * can be read through word without checking its length first.
 */
#include "core/util.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ostream>

char to_char(Kind k)
{
    switch (k) {
    case PAWN: return 'P';
    case ROOK: return 'R';
    case KNIGHT: return 'N';
    case BISHOP: return 'B';
    case QUEEN: return 'Q';
    case KING: return 'K';
    case NULL_KIND: return '?';
    }
    // Reached only by a value that is no enumerator; assertion_failed does not return, so the
    // function cannot run off its end without a result.
    TORVIK_ASSERT(false);
}

const char* kind_name(Kind k)
{
    switch (k) {
    case PAWN: return "PAWN";
    case ROOK: return "ROOK";
    case KNIGHT: return "KNIGHT";
    case BISHOP: return "BISHOP";
    case QUEEN: return "QUEEN";
    case KING: return "KING";
    case NULL_KIND: return "NULL_KIND";
    }
    TORVIK_ASSERT(false);
}

const char* color_name(Color c)
{
    switch (c) {
    case WHITE: return "WHITE";
    case BLACK: return "BLACK";
    // NULL_COLOR also lands here and prints as nothing, whereas kind_name spells out NULL_KIND.
    default: return "";
    }
}

std::ostream& operator<<(std::ostream& os, Kind k) { return os << kind_name(k); }
std::ostream& operator<<(std::ostream& os, Color c) { return os << color_name(c); }

WordList tokenize(const std::string& text)
{
    WordList words;
    std::string word;
    bool quoted = false;
    for (const char ch : text) {
        if (ch == '"') {
            // A quote toggles the state without ending the word, so a"b c"d;e gives "ab cd" and
            // "e". An unclosed quote runs to the end of the text.
            quoted = !quoted;
        } else if (!quoted && (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' ||
                               ch == '\r' || ch == ';')) {
            if (!word.empty()) {
                words.push_back(word);
                word.clear();
            }
        } else {
            word += ch;
        }
    }
    if (!word.empty())
        words.push_back(word);
    return words;
}

std::string upper_case(std::string word)
{
    // The cast matters because toupper is undefined for negative values other than EOF, and a
    // plain char may be negative.
    for (char& ch : word)
        ch = char(std::toupper(static_cast<unsigned char>(ch)));
    return word;
}

std::string lower_case(std::string word)
{
    for (char& ch : word)
        ch = char(std::tolower(static_cast<unsigned char>(ch)));
    return word;
}

const std::string& word(const WordList& words, size_t i)
{
    // Static, so the returned reference stays valid after the call. A reference to a found word
    // lives only as long as its list.
    static const std::string none;
    return i < words.size() ? words[i] : none;
}

int to_number(const std::string& word)
{
    // Saturates instead of overflowing, as strtol does.
    const long long v = std::strtoll(word.c_str(), nullptr, 10);
    // The wider type lets the int limits be tested: 3000000000 comes back as 2147483647.
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return int(v);
}

bool all_digits(const std::string& word)
{
    if (word.empty())
        return false;
    for (const char ch : word)
        if (ch < '0' || ch > '9')
            return false;
    return true;
}

uint64_t now_ms()
{
    using namespace std::chrono;
    // steady_clock counts from boot; add a day so a reading is never near zero
    // (a deadline of 0 means "none").
    return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count()) +
           86400000ULL;
}

void assertion_failed(const char* expr, const char* file, int line)
{
    // Flushed first because abort need not write out buffered output.
    std::fflush(stdout);
    std::fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", expr, file, line);
    std::fflush(stderr);
    std::abort();
}
