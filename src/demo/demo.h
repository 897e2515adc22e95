// Demo control: start-up, the frame loop with its fade, and shutdown.
#pragma once

// The system's entry point; the program ends inside show_exit_screen.
[[noreturn]] void demo_main();

// One step of the fade, right after a frame is drawn: sends master_palette
// scaled by the level fade_level had before the step.
void step_fade();

// Right after step_fade: removes and counts at most one waiting key.
void poll_keyboard();
