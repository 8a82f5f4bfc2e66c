// Starting a command as a child process that cannot outlive its starter:
// the one fork and exec of the tests and benchmarks (the program under
// test, Xvfb, sway and the tools that drive them).
#pragma once

#include <csignal>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Environment changes over this process's own: a value sets, nullopt removes.
using EnvChanges = std::map<std::string, std::optional<std::string>>;

struct ChildSetup {
    std::vector<std::string> argv; // argv[0] is looked up on PATH
    EnvChanges env;
    std::string workdir; // empty: this process's own
    // Descriptors for standard input, output and error; -1 is /dev/null.
    // Standard error is this process's own unless given.
    int input = -1, output = -1, errors = 2;
    // One more descriptor the child keeps under its own number, or -1.
    int inherited = -1;
    // What the child gets when this process ends first: servers get
    // SIGTERM, on which they remove their sockets.
    int deathSignal = SIGKILL;
};

// The child runs in a process group of its own, so that the signals a test
// sends it reach all of it and the terminal's Ctrl-C none of it; in return,
// it gets its death signal from the kernel when the thread that started it
// ends (start children from the main thread, which waits for them), and this
// process's interrupt handler stops it.
class ChildProcess {
public:
    explicit ChildProcess(const ChildSetup& setup);
    // Ends it with SIGKILL if it still runs.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The process id, -1 if it could not be started.
    int id() const { return pid; }
    // False once it has ended; its exit status is then status(): 0 to 255,
    // or 128 plus the signal that ended it.
    bool running();
    int status() const { return exitStatus; }
    // Sends a signal to its process group while it runs.
    void signal(int sig);
    // Sends sig, waits up to the time for the end, then SIGKILL; the status.
    int stop(int sig, double seconds);

private:
    int pid = -1;
    int exitStatus = -1;
};

// A process of a process group as /proc shows it; state is /proc's letter
// ('R' running, 'S' sleeping, 'Z' ended but not yet waited for, ...).
struct GroupMember {
    int pid;
    std::string name;
    char state;
};
// Every process of the group, zombies too.
std::vector<GroupMember> groupMembers(int group);
