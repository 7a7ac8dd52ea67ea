#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace talvo::test {

// The window program in a process of its own. A copy of it is placed in the payroll folder (it
// works on the zod.mdb in its own folder); it starts its run at once and writes the run's
// statements to a FIFO that the test reads, so the test knows where the run is. The FIFO is
// small: the run cannot go far ahead of what the test has read. Every wait has a time limit.
class WindowProcess {
  public:
    // `environment`: "NAME=value" entries added to the test's own.
    WindowProcess(const std::filesystem::path& folder, const std::vector<std::string>& environment);
    ~WindowProcess();
    WindowProcess(const WindowProcess&) = delete;
    WindowProcess& operator=(const WindowProcess&) = delete;

    // Reads the log until a statement names the person with this key. False when the log ended
    // or a minute passed first.
    bool reachesPerson(const std::string& key);
    // Reads the log to its end (the run goes on meanwhile), at most a minute.
    void readToEnd();
    void signal(int sig) const;
    // The program's exit status, or 128 + the signal that ended it; -1 when it had not ended
    // within a minute (it is then killed).
    int status();
    pid_t pid() const { return pid_; }

  private:
    bool readLine(std::string& line);

    pid_t pid_ = -1;
    int log_ = -1;
    std::string pending_;
    int status_ = -1;
    bool ended_ = false;
};

}  // namespace talvo::test
