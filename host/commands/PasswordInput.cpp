// Reading a password from the terminal with echo off, or from a pipe.
#include "commands/PasswordInput.h"

#include <iostream>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace kx::host {
namespace {

// Echo is off while it lives, and back on however the read ends.
class EchoOff {
public:
    EchoOff() {
        // A throw here comes before any setting is changed, and the destructor then does not run,
        // so unfilled settings are not written back.
        if (tcgetattr(STDIN_FILENO, &saved_) != 0)
            throw std::runtime_error("cannot read the terminal's settings");
        termios quiet = saved_;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // TCSAFLUSH also discards input that arrived but was not yet read, so keys struck before
        // echo went off do not end up in the password.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    ~EchoOff() { tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_); }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    termios saved_{};
};

std::string askOnTerminal(const std::string& prompt) {
    std::cerr << prompt << std::flush;
    std::string line;
    {
        const EchoOff quiet;
        std::getline(std::cin, line);
    }
    // With echo off the typed Enter does not show, so the line break is written here.
    std::cerr << '\n';
    if (!std::cin)
        throw std::runtime_error("no password given");
    return line;
}

} // namespace

std::string readPassword(const std::string& prompt, bool confirm) {
    std::string password;
    if (isatty(STDIN_FILENO) == 1) {
        password = askOnTerminal(prompt);
        if (confirm && askOnTerminal("Again: ") != password)
            throw std::runtime_error("the two passwords differ");
    } else if (!std::getline(std::cin, password)) {
        throw std::runtime_error("no password on standard input");
    }
    // Piped text with CRLF line ends keeps its '\r' after getline. It goes before the empty check,
    // so a line of only "\r\n" counts as empty.
    if (!password.empty() && password.back() == '\r')
        password.pop_back();
    if (password.empty())
        throw std::runtime_error("the password is empty");
    return password;
}

} // namespace kx::host
