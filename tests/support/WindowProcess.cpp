/*
 * Runs a copy of the window program in a child process, sends its stdout and stderr to the file
 * "out" in the folder, and reads the statements it writes to a FIFO one line at a time. readLine
 * keeps partial reads in pending_ and gives up at a deadline. reachesPerson and readToEnd are
 * built on it, and status waits for exit under the same limit. ended_ marks a child already
 * reaped, so it is never waited for twice, and the destructor kills only a child that has not
 * ended.
 */
#include "WindowProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace talvo::test {

namespace {

// The limit applies to each readLine call and each status call separately, not to the object's
// life.
constexpr int limitMs = 60'000;

}  // namespace

WindowProcess::WindowProcess(const std::filesystem::path& folder,
                             const std::vector<std::string>& environment) {
    const auto program = folder / "talvo";
    std::filesystem::copy_file(TALVO_WINDOW_CHILD_PATH, program,
                               std::filesystem::copy_options::overwrite_existing);
    const auto fifo = folder / "statements.fifo";
    if (mkfifo(fifo.c_str(), 0600) != 0)
        throw std::runtime_error("mkfifo failed");
    pid_ = fork();
    if (pid_ == 0) {
        // This runs only in the child between fork and exec, so the test's own environment is
        // untouched.
        for (const auto& entry : environment)
            putenv(const_cast<char*>(entry.c_str()));
        int out = ::open((folder / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, 1);
        dup2(out, 2);
        execl(program.c_str(), program.c_str(), fifo.c_str(), nullptr);
        // Reached only when exec fails; status() then reports 127.
        _exit(127);
    }
    // Opened without waiting for the writer, then read with time limits.
    log_ = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    // The smaller pipe capacity makes the program's writes block sooner when the test has not read
    // them.
    fcntl(log_, F_SETPIPE_SZ, 4096);
}

WindowProcess::~WindowProcess() {
    if (!ended_ && pid_ > 0) {
        // Waiting after the kill reaps the child, so no zombie remains.
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (log_ >= 0)
        ::close(log_);
}

bool WindowProcess::readLine(std::string& line) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    bool writerSeen = false;
    for (;;) {
        // Complete lines already buffered are returned before any new poll; a trailing partial
        // line stays in pending_ for the next call.
        if (auto end = pending_.find('\n'); end != std::string::npos) {
            line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return true;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        if (left <= 0)
            return false;
        pollfd p{log_, POLLIN, 0};
        // Each poll waits at most 100 ms, so the deadline and the child's exit are checked at
        // least that often.
        int ready = poll(&p, 1, static_cast<int>(std::min<long>(left, 100)));
        if (ready < 0)
            return false;
        // poll returns 0 when nothing is ready.
        if (ready == 0) {
            // No writer yet (the program still starting) reads as an end; a child that has
            // ended will never write.
            if (!writerSeen && waitpid(pid_, &status_, WNOHANG) == pid_) {
                ended_ = true;
                return false;
            }
            continue;
        }
        char buffer[4096];
        ssize_t n = ::read(log_, buffer, sizeof buffer);
        // A read of 0 after data means the writer closed the FIFO. A read of 0 before any data
        // means either no writer yet or a child that ended without opening it. n < 0, such as
        // EAGAIN on the non-blocking descriptor, simply loops back to poll.
        if (n > 0) {
            writerSeen = true;
            pending_.append(buffer, static_cast<size_t>(n));
        } else if (n == 0 && writerSeen) {
            return false;  // the writer closed the log
        } else if (n == 0) {
            if (waitpid(pid_, &status_, WNOHANG) == pid_) {
                ended_ = true;
                return false;
            }
            // A 10 ms pause so the loop does not spin while the program starts.
            poll(nullptr, 0, 10);  // not opened by the program yet
        }
    }
}

bool WindowProcess::reachesPerson(const std::string& key) {
    std::string line;
    // Every line before the match is consumed, so a later call continues after the matching
    // statement.
    while (readLine(line))
        if (line.find("序号='" + key + "'") != std::string::npos)
            return true;
    return false;
}

void WindowProcess::readToEnd() {
    std::string line;
    while (readLine(line)) {
    }
}

void WindowProcess::signal(int sig) const {
    kill(pid_, sig);
}

int WindowProcess::status() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!ended_) {
        if (waitpid(pid_, &status_, WNOHANG) == pid_) {
            ended_ = true;
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            ended_ = true;
            return -1;
        }
        poll(nullptr, 0, 20);
    }
    // A child ended by signal 15 gives 143; a normal exit gives its own code.
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
}

}  // namespace talvo::test
