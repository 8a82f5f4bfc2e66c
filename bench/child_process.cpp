/*
 * Spawns a child with its standard output on a pipe or in /dev/null, then ends it in one of two
 * ways: readToEnd drains the pipe and waits for the exit, killChild kills and waits. Both close
 * the pipe, and a child that has been waited for gets pid -1, so a later killChild leaves it
 * alone.
 */
#include "bench/child_process.hpp"

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

Child spawnChild(const std::vector<std::string>& argv, bool captureOutput)
{
    Child child;
    int fds[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (captureOutput && pipe(fds) == 0) {
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addclose(&actions, fds[1]);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    if (posix_spawn(&child.pid, args[0], &actions, nullptr, args.data(), environ) != 0)
        child.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent's own write end must go, or read would never report the end of the output.
    if (fds[1] >= 0)
        close(fds[1]);
    child.output = fds[0];
    return child;
}

int readToEnd(Child& child, std::string& text)
{
    char buffer[4096];
    ssize_t n;
    // Drained before the wait: a child blocked on a full pipe would never exit.
    while (child.output >= 0 && (n = read(child.output, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(n));
    if (child.output >= 0)
        close(child.output);
    child.output = -1;
    int status = 0;
    if (child.pid <= 0 || waitpid(child.pid, &status, 0) != child.pid)
        return -1;
    child.pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void killChild(Child& child)
{
    if (child.pid > 0) {
        kill(child.pid, SIGKILL);
        waitpid(child.pid, nullptr, 0);
    }
    if (child.output >= 0)
        close(child.output);
    child = Child{};
}
