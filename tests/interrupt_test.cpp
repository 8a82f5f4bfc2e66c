// An end-to-end test interrupted while the program runs on its private
// desktop: ended by Ctrl-C (SIGINT, which reaches the test alone, since the
// desktop and the program run in process groups of their own), by SIGTERM
// or by SIGHUP, it stops both and removes its temporary files; killed
// outright (SIGKILL), it can remove nothing, but its children still end.
#include "harness/process.hpp"
#include "support/scratch_directory.hpp"
#include "support/x_display.hpp" // onOwnDisplay

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>

namespace {

// The processes whose environment holds TMPDIR=dir, as "pid name": the
// interrupted test and whatever it started, nothing else on the machine.
std::vector<std::string> processesWith(const std::string& dir)
{
    const std::string entry = "TMPDIR=" + dir + '\0';
    std::vector<std::string> found;
    DIR* proc = opendir("/proc");
    if (!proc)
        return found;
    while (const dirent* e = readdir(proc)) {
        const std::string pid = e->d_name;
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream environ("/proc/" + pid + "/environ", std::ios::binary);
        std::ostringstream text;
        text << environ.rdbuf();
        if (text.str().find(entry) == std::string::npos)
            continue;
        std::string name;
        std::getline(std::ifstream("/proc/" + pid + "/comm"), name);
        found.push_back(pid + " " + name);
    }
    closedir(proc);
    return found;
}

bool programAmong(const std::vector<std::string>& processes)
{
    for (const auto& p : processes)
        if (p.size() > 9 && p.compare(p.size() - 9, 9, " vantorel") == 0)
            return true;
    return false;
}

// The X servers among them whose lock file is still there: a server ended
// by SIGKILL leaves its lock and socket behind.
std::vector<std::string> staleXLocks(const std::vector<std::string>& processes)
{
    std::vector<std::string> stale;
    for (const auto& p : processes) {
        if (p.size() < 5 || p.compare(p.size() - 5, 5, " Xvfb") != 0)
            continue;
        const std::string pid = p.substr(0, p.find(' '));
        for (const auto& f : std::filesystem::directory_iterator("/tmp")) {
            const std::string name = f.path().filename().string();
            if (name.rfind(".X", 0) != 0 || name.find("-lock") == std::string::npos)
                continue;
            std::string owner;
            std::ifstream(f.path()) >> owner;
            if (owner == pid)
                stale.push_back(f.path().string());
        }
    }
    return stale;
}

std::vector<std::string> filesIn(const std::string& dir)
{
    std::vector<std::string> files;
    for (const auto& f : std::filesystem::directory_iterator(dir))
        files.push_back(f.path().filename().string());
    return files;
}

// How the process ended, seen before it is reaped, once it has (si_pid is
// 0 if it has not within 2000 looks): a death by a signal and an exit with
// 128 plus its number give the same status, but not the same end.
siginfo_t endOf(int pid)
{
    siginfo_t info = {};
    for (int look = 0; look < 2000; ++look) {
        info = {};
        if (waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return info;
}

std::string joined(const std::vector<std::string>& items)
{
    std::string text;
    for (const auto& item : items)
        text += (text.empty() ? "" : ", ") + item;
    return text.empty() ? "none" : text;
}

struct InterruptCase {
    const char* name;
    int signal;
    bool filesRemoved;
};

const InterruptCase cases[] = {
    {"Ctrl-C", SIGINT, true},
    {"SIGTERM", SIGTERM, true},
    {"SIGHUP", SIGHUP, true},
    {"SIGKILL", SIGKILL, false},
};

} // namespace

TEST(Interrupt, StopsTheDesktopAndTheProgramAndRemovesTheFiles)
{
    if (onOwnDisplay())
        GTEST_SKIP() << "the interrupted test would run on the user's display";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ScratchDirectory tmp;
        Process test({VANTOREL_TESTS_DIR "/keys_e2e_test"}, {{"TMPDIR", tmp.path}}, ".");
        // Interrupted once the program runs on the test's desktop.
        std::vector<std::string> running;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!programAmong(running = processesWith(tmp.path)) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(programAmong(running)) << "running: " << joined(running);
        // Its output file and its display's runtime directory are there: an
        // empty TMPDIR after the interrupt would prove nothing.
        EXPECT_FALSE(filesIn(tmp.path).empty()) << "nothing made in TMPDIR while it ran";
        kill(test.id(), c.signal);
        const siginfo_t end = endOf(test.id());
        ASSERT_EQ(end.si_pid, test.id()) << "still running after the interrupt";
        EXPECT_EQ(end.si_code, CLD_KILLED)
            << (end.si_code == CLD_EXITED ? "exited with status " : "ended with ") << end.si_status;
        EXPECT_EQ(end.si_status, c.signal);
        EXPECT_EQ(test.wait(20), 128 + c.signal);
        // What it started ends with it (by the test's own handler, or at
        // once by the parent-death signal), within a moment.
        std::vector<std::string> left = processesWith(tmp.path);
        for (int i = 0; i < 500 && !left.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            left = processesWith(tmp.path);
        }
        EXPECT_TRUE(left.empty()) << "running when interrupted: " << joined(running)
                                  << "; still running: " << joined(left);
        EXPECT_TRUE(staleXLocks(running).empty()) << joined(staleXLocks(running));
        if (c.filesRemoved) {
            EXPECT_TRUE(filesIn(tmp.path).empty())
                << "left in TMPDIR: " << joined(filesIn(tmp.path));
        }
    }
}
