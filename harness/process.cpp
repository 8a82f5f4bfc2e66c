/*
 * Runs a command with its standard output going to a temporary file, so the output can be read
 * both while it runs and afterwards. The constructor makes the file and hands its descriptor to
 * the child; output() reads the file from the start at each call. The free functions take the
 * commands from the environment, and programGivenAsCommand() decides both what is started and
 * whether line ends are converted.
 */
#include "harness/process.hpp"

#include "harness/temporary_files.hpp"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

Process::Process(const std::vector<std::string>& argv, const EnvChanges& env,
                 const std::string& workdir)
{
    const TemporaryFile out = makeTemporaryFile("process");
    outputPath = out.path;
    ChildSetup setup;
    setup.argv = argv;
    setup.env = env;
    setup.workdir = workdir;
    setup.output = out.fd;
    child = std::make_unique<ChildProcess>(setup);
    // The child holds its own copy by now. If no file could be made, fd is -1 and the output went
    // to /dev/null.
    if (out.fd >= 0)
        close(out.fd);
}

Process::~Process()
{
    // The child ends first, so it no longer writes when its file is removed.
    child.reset();
    removeTemporary(outputPath);
}

bool Process::running()
{
    return child->running();
}

void Process::terminate()
{
    child->signal(SIGTERM);
}

int Process::wait(double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (child->running()) {
        if (std::chrono::steady_clock::now() > deadline) {
            child->stop(SIGKILL, 10);
            // Remembered so that later calls return -1 too, although the child has an exit status
            // by then.
            killed = true;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return killed ? -1 : child->status();
}

std::string Process::output() const
{
    std::ifstream in(outputPath, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::string out = text.str();
    if (programGivenAsCommand()) {
        std::string::size_type at = 0;
        // Only the '\r' is erased, and the search goes on at the '\n'; a '\r' elsewhere stays.
        while ((at = out.find("\r\n", at)) != std::string::npos)
            out.erase(at, 1);
    }
    return out;
}

namespace {

std::vector<std::string> wordsOf(const char* variable)
{
    const char* value = std::getenv(variable);
    // An unset variable gives no words. Quotes have no meaning here, so an argument cannot contain
    // a space.
    std::istringstream words(value ? value : "");
    std::vector<std::string> argv;
    for (std::string word; words >> word;)
        argv.push_back(word);
    return argv;
}

} // namespace

std::vector<std::string> programCommand()
{
    if (!programGivenAsCommand())
        return {VANTOREL_BINARY};
    return wordsOf("VANTOREL_PROGRAM_COMMAND");
}

std::vector<std::string> programSettleCommand()
{
    return wordsOf("VANTOREL_PROGRAM_SETTLE_COMMAND");
}

bool programGivenAsCommand()
{
    const char* command = std::getenv("VANTOREL_PROGRAM_COMMAND");
    return command && *command;
}

bool runCommand(const std::vector<std::string>& argv, const EnvChanges& env)
{
    // A command still running after 30 seconds is killed and counts as failed.
    Process process(argv, env, ".");
    return process.wait(30) == 0;
}
