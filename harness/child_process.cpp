/*
 * Starts a command by fork and exec in a process group of its own, then follows it by polling. The
 * constructor prepares the arguments and environment before the fork, so the child has only system
 * calls left to make. After that, signalling and stopping both go through running(), the one place
 * that reaps the child, records its exit status and takes it off the interrupt handler's list.
 * Separately, a scan of /proc lists the processes of a group.
 */
#include "harness/child_process.hpp"

#include "harness/interrupt_cleanup.hpp"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

// Going through a map leaves one entry per name, so a change replaces an inherited value instead
// of adding a second one. Only the first '=' splits: A=b=c is name A, value b=c.
std::vector<std::string> mergedEnvironment(const EnvChanges& changes)
{
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const auto eq = entry.find('=');
        if (eq != std::string::npos)
            env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto& [name, value] : changes) {
        if (value)
            env[name] = *value;
        else
            env.erase(name);
    }
    std::vector<std::string> result;
    for (const auto& [name, value] : env)
        result.push_back(name + "=" + value);
    return result;
}

// The pointers borrow the strings' own storage, so the strings must stay alive and unchanged until
// exec; the closing null is how exec finds the end.
std::vector<char*> pointers(std::vector<std::string>& strings)
{
    std::vector<char*> result;
    for (auto& s : strings)
        result.push_back(s.data());
    result.push_back(nullptr);
    return result;
}

// In the child between fork and exec: system calls only.
[[noreturn]] void becomeChild(const ChildSetup& setup, pid_t parent, char* const* argv,
                              char* const* envp)
{
    // Tied to the parent first; if it has already ended, nobody would send
    // the signal any more.
    prctl(PR_SET_PDEATHSIG, setup.deathSignal);
    if (getppid() != parent)
        _exit(127);
    setpgid(0, 0);
    const int devnull = open("/dev/null", O_RDWR);
    dup2(setup.input >= 0 ? setup.input : devnull, 0);
    dup2(setup.output >= 0 ? setup.output : devnull, 1);
    dup2(setup.errors >= 0 ? setup.errors : devnull, 2);
    // Clears close-on-exec, which would otherwise close the descriptor at exec.
    if (setup.inherited >= 0)
        fcntl(setup.inherited, F_SETFD, 0);
    if (!setup.workdir.empty() && chdir(setup.workdir.c_str()) != 0)
        _exit(127);
    // Returns only on failure. PATH is searched as this process has it, not as envp sets it.
    execvpe(argv[0], argv, envp);
    _exit(127);
}

} // namespace

ChildProcess::ChildProcess(const ChildSetup& setup)
{
    std::vector<std::string> args = setup.argv;
    std::vector<std::string> envStrings = mergedEnvironment(setup.env);
    const std::vector<char*> argp = pointers(args);
    const std::vector<char*> envp = pointers(envStrings);
    const pid_t parent = getpid();
    pid = fork();
    if (pid == 0)
        becomeChild(setup, parent, argp.data(), envp.data());
    if (pid < 0)
        return;
    // Also from this side, so the group exists before any signal is sent.
    setpgid(pid, pid);
    trackChild(pid);
}

ChildProcess::~ChildProcess()
{
    if (running())
        stop(SIGKILL, 10);
}

bool ChildProcess::running()
{
    // Once a status is stored the id is never waited for again, as the system may have given it to
    // another process.
    if (pid <= 0 || exitStatus >= 0)
        return false;
    // Seen ended but not yet reaped, so it is untracked while its id is
    // still its own.
    siginfo_t info = {};
    const int seen = waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT);
    // With WNOHANG, a child still running gives 0 and leaves si_pid at the zero set above.
    if ((seen == 0 && info.si_pid != pid) || (seen != 0 && errno == EINTR))
        return true;
    untrackChild(pid);
    int raw = 0;
    // An exit code of 3 stays 3; an end by SIGKILL (9) becomes 137.
    if (waitpid(pid, &raw, 0) == pid)
        exitStatus = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    else
        exitStatus = 255; // reaped elsewhere: nothing is known of its end
    return false;
}

void ChildProcess::signal(int sig)
{
    if (running())
        kill(-pid, sig);
}

int ChildProcess::stop(int sig, double seconds)
{
    signal(sig);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Does nothing if the child ended in time. The wait after it has no deadline.
    signal(SIGKILL);
    while (running())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return exitStatus;
}

std::vector<GroupMember> groupMembers(int group)
{
    std::vector<GroupMember> members;
    DIR* proc = opendir("/proc");
    if (!proc)
        return members;
    while (const dirent* e = readdir(proc)) {
        const std::string pid = e->d_name;
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string stat;
        std::getline(std::ifstream("/proc/" + pid + "/stat"), stat);
        // pid (name) state ppid pgrp ...; the name may hold spaces.
        const auto open = stat.find('('), close = stat.rfind(')');
        // A process that ended since the directory was read leaves the line empty and is skipped
        // here.
        if (open == std::string::npos || close == std::string::npos || close < open)
            continue;
        char state = 0;
        int parent = 0, pgrp = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d %d", &state, &parent, &pgrp) == 3 &&
            pgrp == group)
            members.push_back({std::stoi(pid), stat.substr(open + 1, close - open - 1), state});
    }
    closedir(proc);
    return members;
}
