// talvo-bench [SIZES...]: makes sample payroll databases with talvo-sample, runs talvo-cli on
// each and prints persons per second and the run's peak memory.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// status stays -1 when the child did not exit normally. peakKiB is ru_maxrss, which Linux reports
// in kilobytes.
struct Outcome {
    int status = -1;
    double seconds = 0;
    long peakKiB = 0;
};

// Runs a program to its end, its output thrown away; wall time and peak resident memory.
Outcome runChild(const std::vector<std::string>& args) {
    std::fflush(stdout);  // or the child writes our buffered lines again
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        // Only standard output is silenced; the child's standard error still reaches the terminal.
        std::FILE* null = std::freopen("/dev/null", "w", stdout);
        (void)null;
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // execv does no PATH search, so args[0] must be the full path built in main. If it fails,
        // _exit(127) ends the child without flushing the stdio buffers it inherited.
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // wait4 returns the rusage of this child alone, so the peak is the child's, not the bench's
    // own.
    wait4(pid, &status, 0, &usage);
    Outcome o;
    o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    o.peakKiB = usage.ru_maxrss;
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path bin =
        std::filesystem::canonical("/proc/self/exe").parent_path().parent_path();
    std::string sample = (bin / "tools/talvo-sample").string();
    std::string cli = (bin / "cli/talvo-cli").string();

    std::vector<long> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atol(argv[i]));
    if (sizes.empty())
        sizes = {1000, 10000, 100000};

    char pattern[] = "/tmp/talvo-bench-XXXXXX";
    std::filesystem::path work = mkdtemp(pattern);
    std::printf("%10s %12s %10s %14s %12s %12s\n", "persons", "sample (s)", "run (s)", "persons/s",
                "us/person", "peak (MiB)");
    int failures = 0;
    for (long n : sizes) {
        std::filesystem::path folder = work / std::to_string(n);
        Outcome made =
            runChild({sample, folder.string(), "--persons", std::to_string(n), "--seed", "1"});
        // --yes because there is no one to answer the question; the fixed seed makes every size
        // the same database each time.
        Outcome run = runChild({cli, "--yes", folder.string()});
        if (made.status != 0 || run.status != 0) {
            std::printf("%10ld failed (talvo-sample %d, talvo-cli %d)\n", n, made.status,
                        run.status);
            ++failures;
            continue;
        }
        std::printf("%10ld %12.2f %10.2f %14.0f %12.1f %12.1f\n", n, made.seconds, run.seconds,
                    n / run.seconds, run.seconds * 1e6 / n, run.peakKiB / 1024.0);
        std::fflush(stdout);
        // Only a successful size's folder is removed here; a failed one stays until the whole work
        // folder is removed below.
        std::filesystem::remove_all(folder);
    }
    std::filesystem::remove_all(work);
    return failures ? 1 : 0;
}
