#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

#include "tests/support/ReportReading.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WindowProcess.h"
#include "tools/SampleGenerator.h"

using namespace talvo;

namespace {

class WindowProcessRun : public ::testing::Test {
  protected:
    void SetUp() override {
        sample::writeSample(folder.path(), {200, 7});
        original = test::readFileBytes(database());
    }
    std::string database() const { return folder / "zod.mdb"; }
    std::string said() const { return test::readFileBytes(folder / "out"); }

    test::TempFolder folder;
    std::string original;
};

}  // namespace

// As when the session ends or the clerk's machine is shut down: the signal cancels without
// asking, the whole run is rolled back, and the program ends with 130.
TEST_F(WindowProcessRun, ASignalDuringTheRunRollsItBackAndEndsWith130) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        for (const auto& name : test::reportNames(folder.path()))
            std::filesystem::remove(folder / name);
        std::filesystem::remove(folder / "statements.fifo");
        test::WindowProcess window(folder.path(), {"QT_QPA_PLATFORM=offscreen"});
        ASSERT_TRUE(window.reachesPerson("000020")) << said();
        window.signal(sig);
        window.readToEnd();
        EXPECT_EQ(window.status(), 130) << sig << said();
        EXPECT_EQ(test::readFileBytes(database()), original) << sig;
        EXPECT_FALSE(std::filesystem::exists(database() + "-journal")) << sig;
        auto reports = test::reportNames(folder.path());
        ASSERT_EQ(reports.size(), 1u) << sig;
        EXPECT_EQ(test::outcomeOf(folder / reports.front()),
                  std::vector<std::string>{"已取消，本次更新未作任何改动。"})
            << sig;
    }
}

namespace {

// A program started in the background, ended (SIGTERM, then SIGKILL) with the object.
class Background {
  public:
    Background(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
               int keepFd = -1) {
        pid_ = fork();
        if (pid_ == 0) {
            for (const auto& entry : env)
                putenv(const_cast<char*>(entry.c_str()));
            int null = ::open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            std::vector<char*> args;
            for (const auto& a : argv)
                args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            (void)keepFd;
            execvp(args[0], args.data());
            _exit(127);
        }
    }
    ~Background() {
        if (pid_ <= 0)
            return;
        kill(pid_, SIGTERM);
        for (int i = 0; i < 100 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i)
            poll(nullptr, 0, 20);
        if (waitpid(pid_, nullptr, WNOHANG) == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;

  private:
    pid_t pid_ = -1;
};

bool onPath(const std::string& program) {
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// A command's output, or nothing when it failed; at most ten seconds.
std::optional<std::string> output(const std::string& command) {
    std::FILE* pipe = popen(("timeout 10 " + command + " 2>/dev/null").c_str(), "r");
    if (!pipe)
        return std::nullopt;
    std::string text;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe))
        text += buffer;
    return pclose(pipe) == 0 ? std::optional<std::string>(text) : std::nullopt;
}

// Tries a command every 50 ms until it succeeds, at most `seconds`.
bool eventually(const std::string& command, int seconds = 10) {
    for (int i = 0; i < seconds * 20; ++i) {
        if (output(command))
            return true;
        poll(nullptr, 0, 50);
    }
    return false;
}

// A real X server (Xvfb, on a free display it picks itself) with a window manager (openbox).
class XSession {
  public:
    XSession() {
        int fds[2];
        if (!onPath("Xvfb") || !onPath("openbox") || !onPath("xdotool") || !onPath("wmctrl") ||
            pipe(fds) != 0)
            return;
        // Xvfb writes the display number it took to the descriptor it is given.
        pid_t pid = fork();
        if (pid == 0) {
            ::close(fds[0]);
            int null = ::open("/dev/null", O_RDWR);
            dup2(null, 1);
            dup2(null, 2);
            std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24",
                   "-nolisten", "tcp", nullptr);
            _exit(127);
        }
        ::close(fds[1]);
        xvfb_ = pid;
        // The number comes in pieces ("0", then "\n"): read to the line's end before the pipe
        // is closed, or Xvfb's last write fails and it gives up. A loaded machine (the test
        // suite runs two at a time) may take a while to start it.
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c = 0;
        while (number.find('\n') == std::string::npos && poll(&p, 1, 30'000) == 1 &&
               ::read(fds[0], &c, 1) == 1)
            number += c;
        if (!number.empty() && number.back() == '\n')
            display_ = ":" + number.substr(0, number.size() - 1);
        ::close(fds[0]);
        if (display_.empty())
            return;
        setenv("DISPLAY", display_.c_str(), 1);
        windowManager_ = std::make_unique<Background>(std::vector<std::string>{"openbox"});
        // The window manager is up once it names itself.
        if (!eventually("wmctrl -m", 30))
            display_.clear();
    }
    ~XSession() {
        windowManager_.reset();
        if (xvfb_ > 0) {
            kill(xvfb_, SIGTERM);
            waitpid(xvfb_, nullptr, 0);
        }
        unsetenv("DISPLAY");
    }
    bool up() const { return !display_.empty(); }
    const std::string& display() const { return display_; }

  private:
    pid_t xvfb_ = -1;
    std::string display_;
    std::unique_ptr<Background> windowManager_;
};

}  // namespace

// The window manager's close during the run, as a clerk's Alt+F4 or the title bar's × sends it:
// the window asks, 是 (the clerk's Y key) cancels, the window says so, and the program ends with
// 130 and the file as it was.
TEST_F(WindowProcessRun, OnARealWindowSystemTheWindowManagersCloseAsksAndYesCancels) {
    XSession x;
    if (!x.up())
        GTEST_SKIP() << "no X server with a window manager could be started";
    if (!onPath("import") || !onPath("convert"))
        GTEST_SKIP() << "ImageMagick's import and convert are needed to read the screen back";
    test::WindowProcess window(folder.path(), {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + x.display()});
    ASSERT_TRUE(window.reachesPerson("000020")) << said();
    // The run is held by the log the test no longer reads; the window is the clerk's.
    ASSERT_TRUE(eventually("wmctrl -c 澄岚市机关单位津贴更新专用"));
    // The question takes the focus; the clerk answers with the keyboard: Y for 是.
    const std::string boxFocused =
        "sh -c 'test \"$(xdotool getactivewindow getwindowname)\" = 提示信息'";
    ASSERT_TRUE(eventually(boxFocused)) << said();
    const std::string question = output("xdotool getactivewindow").value_or("");
    const std::string questionId = question.substr(0, question.find('\n'));
    // The question is drawn while the run goes on. Read back from the screen: a box left
    // unpainted is one flat colour (black) or shows what lay beneath it; a drawn one has its
    // text on its own plain background, which fills all four corners of its margin.
    const std::string drawn =
        "%[fx:standard_deviation>0 && p{3,3}==p{w-4,3} && "
        "p{3,3}==p{3,h-4} && p{3,3}==p{w-4,h-4}]";
    EXPECT_TRUE(eventually("sh -c 'import -window " + questionId +
                           " png:- | convert png:- -format \"" + drawn + "\" info: | grep -qx 1'"))
        << said();
    // Pressed until the question has gone: the window system may hand the box the focus a
    // moment before the toolkit has taken it.
    ASSERT_TRUE(
        eventually("sh -c 'xdotool key y; ! xdotool search --onlyvisible --name 提示信息 "
                   "| grep -qx " +
                   questionId + "'"))
        << said();
    // The run goes on to its next safe point and rolls back, while the log is read to its end
    // (the program's end).
    std::thread reader([&window] { window.readToEnd(); });
    // The window says the run was cancelled, in a box of its own; Enter closes it, and the
    // window closes.
    bool told = eventually(
        "sh -c 'for w in $(xdotool search --onlyvisible --name 提示信息); do "
        "[ $w != " +
        questionId +
        " ] && xdotool windowactivate --sync $w key Return && exit 0; "
        "done; exit 1'");
    const std::string windows = output("wmctrl -l").value_or("");
    reader.join();
    ASSERT_TRUE(told) << windows << said();
    EXPECT_EQ(window.status(), 130) << said();
    EXPECT_TRUE(test::readFileBytes(database()) == original);
    EXPECT_FALSE(std::filesystem::exists(database() + "-journal"));
    auto reports = test::reportNames(folder.path());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(test::outcomeOf(folder / reports.front()),
              std::vector<std::string>{"已取消，本次更新未作任何改动。"});
}
