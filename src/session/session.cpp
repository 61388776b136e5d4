#include "session/session.h"

#include <cstdio>

Session session;

std::string banner()
{
    char buf[2048];
    std::snprintf(buf, sizeof buf, "%s (svn r%s)\n\n%s\n%s", ENGINE_TITLE, ENGINE_VERSION,
                  "Torvik comes with ABSOLUTELY NO WARRANTY.",
                  "Type \"help\" for the user commands, \"quit\" to leave.");
    return buf;
}
