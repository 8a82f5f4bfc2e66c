// Runs the real program (or any command) as a child process: its own
// environment, working directory and standard output captured to a file.
#pragma once

#include "harness/child_process.hpp" // EnvChanges

#include <memory>
#include <string>
#include <vector>

class Process {
public:
    Process(const std::vector<std::string>& argv, const EnvChanges& env = {},
            const std::string& workdir = VANTOREL_WORKDIR);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // The exit status (0 to 255), or -1 if it had not ended within the time,
    // in which case it is killed.
    int wait(double seconds);
    bool running();
    // The process id while it runs (-1 once it has been killed).
    int id() const { return killed ? -1 : child->id(); }
    // Sends SIGTERM, as a session's end or a service manager would.
    void terminate();
    // Everything written to standard output so far; with a program given as
    // a command (below), "\r\n" is read as "\n", the line end Windows writes.
    std::string output() const;

private:
    std::string outputPath;
    std::unique_ptr<ChildProcess> child;
    bool killed = false;
};

// The program under test, started in its build directory: the binary just
// built, or the command in VANTOREL_PROGRAM_COMMAND, words split at spaces
// (scripts/test --windows sets "wine /path/to/vantorel.exe").
std::vector<std::string> programCommand();
// True when that command is given. Libraries preloaded into the child do not
// reach such a program (a Windows binary under Wine).
bool programGivenAsCommand();
// The command in VANTOREL_PROGRAM_SETTLE_COMMAND, words split at spaces, or
// none: run once the program has ended, it waits for what the program left
// running (scripts/test --windows sets "wineserver -w").
std::vector<std::string> programSettleCommand();

// Runs a command to its end; true if it exited with 0.
bool runCommand(const std::vector<std::string>& argv, const EnvChanges& env = {});
