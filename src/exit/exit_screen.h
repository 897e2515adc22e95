// The last step of every run: text mode, the stored end screen, the cursor
// parked in the blank rows, and the end of the program.
#pragma once

[[noreturn]] void show_exit_screen();
