// talvo-cli: the allowance update without a window.
#include <unistd.h>

#include "CliApp.h"

int main(int argc, char** argv) {
    talvo::cli::Terminal terminal;
    terminal.interactive = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
    return talvo::cli::runCli(std::vector<std::string>(argv + 1, argv + argc), terminal);
}
