#pragma once

// What korvel-host needs of its platform's standard streams.

// Whether standard error is a terminal, where progress may be drawn.
bool stderr_is_terminal();
// Makes standard output carry bytes unchanged (Windows translates line ends by default).
bool set_stdout_binary();
