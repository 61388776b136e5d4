/*
 * Holds the one session object and the text helpers around it: moves are read and written under
 * its Chess960 flag, and search mode names convert both ways.
 */
#include "session/session.h"

#include <cstdio>

#include "core/util.h"
#include "notation/notation.h"

Session session;

std::string banner()
{
    char buf[2048];
    std::snprintf(buf, sizeof buf, "%s (svn r%s)\n\n%s\n%s", ENGINE_TITLE, ENGINE_VERSION,
                  "Torvik comes with ABSOLUTELY NO WARRANTY.",
                  "Type \"help\" for the user commands, \"quit\" to leave.");
    return buf;
}

std::string session_move_text(const Move& m)
{
    // With the flag off, castling is written in coordinates like other moves.
    if (session.chess960 && is_castle(m))
        return is_castle_kingside(m) ? "O-O" : "O-O-O";
    return to_coord(m);
}

bool find_session_move(const Board& b, const std::string& text, Move& m)
{
    return find_legal_move(b, text, m, MoveTextRules{session.chess960, session.chess960});
}

const char* search_mode_name(SearchMode mode) { return mode == SearchMode::MODERN ? "modern" : "classic"; }

bool parse_search_mode(const std::string& name, SearchMode& mode)
{
    // Lower-casing lets "Modern" match; an unknown name leaves mode untouched, so the caller's old
    // value survives.
    const std::string n = lower_case(name);
    if (n == "classic")
        mode = SearchMode::CLASSIC;
    else if (n == "modern")
        mode = SearchMode::MODERN;
    else
        return false;
    return true;
}
