// The command line's fixed benchmark (`torvik bench`): each built-in position
// searched to a fixed depth from a fresh search, then the total of nodes and
// the speed, as testing frameworks read them.
#pragma once

// Prints "<nodes> nodes <nps> nps" and returns the program's exit status.
int command_line_bench();
