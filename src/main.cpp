#include "core/gentables.h"

int main() { init_tables(); return 0; }
