// The harness's child processes as an interrupt sees them: a stop reaches
// every process the child started, and an interrupt at any moment signals
// no process id that is no longer the child's.
#include "harness/child_process.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The processes of a process group that have not ended, zombies left out
// (they are only waiting for their parent to reap them).
std::vector<int> liveMembers(int group)
{
    std::vector<int> members;
    for (const GroupMember& m : groupMembers(group))
        if (m.state != 'Z')
            members.push_back(m.pid);
    return members;
}

// The group's live members once there are as many as wanted, or after 500
// looks for that.
std::vector<int> membersOnceThereAre(int group, std::size_t wanted)
{
    std::vector<int> members = liveMembers(group);
    for (int look = 0; look < 500 && members.size() != wanted; ++look) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        members = liveMembers(group);
    }
    return members;
}

// The child whose reaping the test below watches, once it has been reaped.
std::atomic<int> watched{0};
std::atomic<bool> reaped{false};

} // namespace

// Stands in for the C library's waitpid in this program: passed on, except
// that right after the watched child is reaped the process is interrupted,
// and a wait for that child after its reaping (the clean-up's) ends the
// process with status 3.
extern "C" pid_t waitpid(pid_t pid, int* status, int options)
{
    if (reaped && pid == watched)
        _exit(3);
    const auto result = static_cast<pid_t>(syscall(SYS_wait4, pid, status, options, nullptr));
    if (result > 0 && result == watched) {
        reaped = true;
        raise(SIGTERM);
    }
    return result;
}

TEST(ChildProcesses, AStopEndsWhatTheChildStartedToo)
{
    ChildSetup setup;
    setup.argv = {"sh", "-c", "sleep 1000 & wait"};
    ChildProcess child(setup);
    ASSERT_GT(child.id(), 0);
    // The shell and its sleep.
    ASSERT_EQ(membersOnceThereAre(child.id(), 2).size(), 2u);
    child.stop(SIGTERM, 10);
    const std::vector<int> left = membersOnceThereAre(child.id(), 0);
    EXPECT_TRUE(left.empty()) << left.size() << " processes of its group still run";
    kill(-child.id(), SIGKILL);
}

// The child is reaped by the harness's waitpid, here the stand-in above:
// interrupted right after it, the clean-up must find the child untracked
// already, or it would signal and wait for an id the system may have given
// to another process by then. The case runs in a process of its own, which
// the interrupt ends.
TEST(ChildProcesses, AnInterruptRightAfterTheReapingFindsTheChildUntracked)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ChildSetup setup;
            setup.argv = {"true"};
            ChildProcess child(setup);
            watched = child.id();
            while (child.running())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            _exit(0);
        },
        ::testing::KilledBySignal(SIGTERM), "");
}
