#include "OtherWriter.h"

#include <spawn.h>
#include <sys/wait.h>

namespace talvo::test {

// Spawns the writer program, whose path is built in, with the database path as its only argument
// and waits for it. It returns -1 when the spawn or the wait fails or the child did not exit
// normally, and the child's exit status otherwise.
int writeFromAnotherProcess(const std::string& databasePath) {
    std::string program = TALVO_TEST_WRITER_PATH;
    char* argv[] = {program.data(), const_cast<char*>(databasePath.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

}  // namespace talvo::test
