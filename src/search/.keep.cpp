// Keeps the library non-empty while its subsystem grows.
