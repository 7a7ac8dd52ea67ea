// talvo-cli: the allowance update without a window.
#include <unistd.h>

#include <cstdio>

#include "CliApp.h"

int main(int argc, char** argv) {
    talvo::cli::Terminal terminal;
    terminal.interactive = isatty(STDIN_FILENO);
    terminal.live = isatty(STDOUT_FILENO);
    std::FILE* tty = terminal.interactive ? std::fopen("/dev/tty", "w") : nullptr;
    terminal.ask = tty ? tty : stderr;
    int status = talvo::cli::runCli(std::vector<std::string>(argv + 1, argv + argc), terminal);
    if (tty)
        std::fclose(tty);
    return status;
}
