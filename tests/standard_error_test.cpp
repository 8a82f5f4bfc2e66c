// The real program writes nothing on standard error in a normal run, on
// either desktop: no line from the libraries it loads either (on Wayland,
// libdecor complains there unless its decoration plugin is installed).
#include "harness/process.hpp"
#include "support/desktop.hpp"
#include "support/first_frame.hpp"
#include "support/scratch_directory.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

TEST(StandardError, StaysEmptyFromStartToEscape)
{
    if (programGivenAsCommand())
        GTEST_SKIP() << "the program runs under a command (Wine), which writes lines of its own";
    ScratchDirectory dir;
    const std::string errors = dir.path + "/stderr";
    const auto desktop = makeDesktop();
    ASSERT_EQ(desktop->problem(), "");
    // The shell hands its process over to the program, standard error
    // pointing into the file.
    std::vector<std::string> command = {"/bin/sh", "-c", "file=$1; shift; exec \"$@\" 2>\"$file\"",
                                        "sh", errors};
    const std::vector<std::string> program = programCommand();
    command.insert(command.end(), program.begin(), program.end());
    Process run(command, desktop->env());
    ASSERT_TRUE(desktop->waitForWindowOf(run, 20)) << run.output();
    EXPECT_TRUE(waitForPicture(*desktop, run, showsAFrame, 20));
    EXPECT_TRUE(desktop->tap(Key::escape));
    EXPECT_EQ(run.wait(20), 0);
    std::ifstream in(errors);
    std::ostringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "");
}
