// talvo-cli: the allowance update without a window.
#include <unistd.h>

#include <cstdio>

#include "CliApp.h"

int main(int argc, char** argv) {
    talvo::cli::Terminal terminal;
    terminal.interactive = isatty(STDIN_FILENO);
    // The progress line goes to standard error: seen on the terminal when the output goes to a
    // pipe or a file (talvo-cli 工资 | tee log), and kept out of what is written there.
    terminal.live = isatty(STDERR_FILENO);
    terminal.progress = stderr;
    std::FILE* tty = terminal.interactive ? std::fopen("/dev/tty", "w") : nullptr;
    terminal.ask = tty ? tty : stderr;
    int status = talvo::cli::runCli(std::vector<std::string>(argv + 1, argv + argc), terminal);
    if (tty)
        std::fclose(tty);
    return status;
}
