#include "hosts/terminal/terminal_session.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <termios.h>
#include <unistd.h>

#include "hosts/common/fd_write.h"

namespace {

// Autowrap off keeps a write to the last column from scrolling the screen.
constexpr char enter_sequence[] = "\x1b[?1049h\x1b[?25l\x1b[?7l\x1b[0m\x1b[2J";
constexpr char leave_sequence[] = "\x1b[?2026l\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";
// A crash may come in the middle of a frame's escape sequence: CAN ends it.
constexpr char crash_prefix[] = "\x18";

constexpr int crash_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
constexpr int all_signals[] = {SIGWINCH, SIGTSTP, SIGCONT, SIGSEGV, SIGBUS,
                               SIGFPE,   SIGILL,  SIGABRT, SIGTRAP, SIGSYS};
constexpr int signal_count = sizeof all_signals / sizeof all_signals[0];

// What the handlers need, set before they are installed.
struct Session {
    int input_fd = -1;
    int output_fd = -1;
    termios saved{};
    termios raw{};
    struct sigaction previous[signal_count]{};
};

Session session;
volatile sig_atomic_t active = 0;
volatile sig_atomic_t redraw_requested = 0;

// Async-signal-safe: only write and tcsetattr.
void restore_now()
{
    write_all(session.output_fd, leave_sequence, sizeof leave_sequence - 1);
    tcsetattr(session.input_fd, TCSANOW, &session.saved);
}

void take_over_now()
{
    tcsetattr(session.input_fd, TCSANOW, &session.raw);
    write_all(session.output_fd, enter_sequence, sizeof enter_sequence - 1);
}

void on_resize(int)
{
    redraw_requested = 1;
}

void on_crash(int number)
{
    const int saved_errno = errno;
    if (active) {
        write_all(session.output_fd, crash_prefix, sizeof crash_prefix - 1);
        restore_now();
        active = 0;
    }
    errno = saved_errno;
    // Installed with SA_RESETHAND and SA_NODEFER: the default action follows.
    raise(number);
}

void on_terminal_stop(int)
{
    const int saved_errno = errno;
    if (active) {
        restore_now();
    }
    signal(SIGTSTP, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(SIGTSTP);
    // Continued.
    struct sigaction action {};
    action.sa_handler = on_terminal_stop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTSTP, &action, nullptr);
    if (active) {
        take_over_now();
        redraw_requested = 1;
    }
    errno = saved_errno;
}

void on_continue(int)
{
    // Continued after a stop that was not SIGTSTP (SIGSTOP): the terminal
    // may have been used meanwhile.
    const int saved_errno = errno;
    if (active) {
        take_over_now();
        redraw_requested = 1;
    }
    errno = saved_errno;
}

void install(int number, void (*handler)(int), int flags)
{
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < signal_count; ++i) {
        if (all_signals[i] == number) {
            sigaction(number, &action, &session.previous[i]);
        }
    }
}

}  // namespace

bool enter_terminal_session(int input_fd, int output_fd)
{
    if (active) {
        return true;
    }
    termios saved{};
    if (tcgetattr(input_fd, &saved) != 0) {
        return false;
    }
    termios raw = saved;
    // No echo, no line editing, no signals or flow control from keys, no
    // translation of input or output: every key reaches the program.
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    session.input_fd = input_fd;
    session.output_fd = output_fd;
    session.saved = saved;
    session.raw = raw;
    redraw_requested = 0;
    if (tcsetattr(input_fd, TCSAFLUSH, &raw) != 0) {
        return false;
    }
    install(SIGWINCH, on_resize, SA_RESTART);
    install(SIGTSTP, on_terminal_stop, 0);
    install(SIGCONT, on_continue, SA_RESTART);
    active = 1;
    for (int number : crash_signals) {
        install(number, on_crash, static_cast<int>(SA_RESETHAND | SA_NODEFER));
    }
    write_all(output_fd, enter_sequence, sizeof enter_sequence - 1);
    return true;
}

void leave_terminal_session()
{
    if (!active) {
        return;
    }
    // Handlers off first, so none runs against a half-restored terminal.
    for (int i = 0; i < signal_count; ++i) {
        sigaction(all_signals[i], &session.previous[i], nullptr);
    }
    active = 0;
    write_all(session.output_fd, leave_sequence, sizeof leave_sequence - 1);
    tcsetattr(session.input_fd, TCSAFLUSH, &session.saved);
}

bool terminal_take_redraw_request()
{
    if (!redraw_requested) {
        return false;
    }
    redraw_requested = 0;
    return true;
}
