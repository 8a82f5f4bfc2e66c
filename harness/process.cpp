#include "harness/process.hpp"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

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

std::vector<char*> pointers(std::vector<std::string>& strings)
{
    std::vector<char*> result;
    for (auto& s : strings)
        result.push_back(s.data());
    result.push_back(nullptr);
    return result;
}

} // namespace

Process::Process(const std::vector<std::string>& argv, const EnvChanges& env,
                 const std::string& workdir)
{
    char name[] = "/tmp/vantorel-process-XXXXXX";
    const int fd = mkstemp(name);
    outputPath = name;

    std::vector<std::string> args = argv;
    std::vector<std::string> envStrings = mergedEnvironment(env);
    std::vector<char*> argp = pointers(args);
    std::vector<char*> envp = pointers(envStrings);

    pid = fork();
    if (pid == 0) {
        const int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 0);
        dup2(fd, 1);
        if (chdir(workdir.c_str()) != 0)
            _exit(127);
        setpgid(0, 0);
        execvpe(argp[0], argp.data(), envp.data());
        _exit(127);
    }
    close(fd);
}

Process::~Process()
{
    if (running()) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    unlink(outputPath.c_str());
}

bool Process::running()
{
    if (status >= 0 || pid <= 0)
        return false;
    int raw;
    if (waitpid(pid, &raw, WNOHANG) == pid) {
        status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        return false;
    }
    return true;
}

void Process::terminate()
{
    if (running())
        kill(pid, SIGTERM);
}

int Process::wait(double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (running()) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            status = -1;
            pid = -1;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return status;
}

std::string Process::output() const
{
    std::ifstream in(outputPath, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::string out = text.str();
    if (programGivenAsCommand()) {
        std::string::size_type at = 0;
        while ((at = out.find("\r\n", at)) != std::string::npos)
            out.erase(at, 1);
    }
    return out;
}

std::vector<std::string> programCommand()
{
    if (!programGivenAsCommand())
        return {VANTOREL_BINARY};
    std::istringstream words(std::getenv("VANTOREL_PROGRAM_COMMAND"));
    std::vector<std::string> argv;
    for (std::string word; words >> word;)
        argv.push_back(word);
    return argv;
}

bool programGivenAsCommand()
{
    const char* command = std::getenv("VANTOREL_PROGRAM_COMMAND");
    return command && *command;
}

bool runCommand(const std::vector<std::string>& argv, const EnvChanges& env)
{
    Process process(argv, env, ".");
    return process.wait(30) == 0;
}
