// The command language: one fixed table of 60 commands and the dispatcher.
#pragma once

#include <string>

#include "core/util.h"

// A command's action, given the whole word list of its line (word 0 is the
// command word as typed).
using CommandAction = void (*)(const WordList& words);

struct Command {
    int code;             // always equal to the entry's index
    int category;         // 0 user, 1 debugging, 2 training, 3 xboard
    const char* name;     // the command word, upper case
    const char* args;     // synopsis of the arguments (never printed)
    const char* help;     // one-line help, printed by HELP for category 0
    CommandAction action; // null: accepted, does nothing
};

constexpr int COMMAND_COUNT = 60;
extern const Command commands[COMMAND_COUNT];

// Runs one command line; false for QUIT.
bool dispatch(const std::string& line);
