// The command line: printer and serial targets, --help, --version and the
// mistakes that end the program before the terminal is touched.
#include "core/command_line.h"

#include <gtest/gtest.h>

#include "platform/headless.h"

#include <string>
#include <vector>

namespace {

// No status means the program goes on to start; a value is the exit status it ends with.
struct Outcome {
    std::optional<int> status;
    std::string out, err;
};

// The arguments are taken by value because argv points into their strings, which have to stay
// alive and unmoved during the call. The program name therefore goes in before the pointers are
// taken.
Outcome run_with(std::vector<std::string> args) {
    args.insert(args.begin(), "telbinder");
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    // argv ends with a null pointer as it does in main(), and the count passed below leaves it
    // out.
    argv.push_back(nullptr);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    auto status = apply_command_line(static_cast<int>(args.size()), argv.data());
    Outcome o{status, testing::internal::GetCapturedStdout(),
              testing::internal::GetCapturedStderr()};
    return o;
}

TEST(CommandLine, OptionsAndMistakes) {
    struct Case {
        std::vector<std::string> args;
        std::optional<int> status;
        bool usage_out, usage_err;
    };
    const Case cases[] = {
        {{}, std::nullopt, false, false},
        {{"--lpt1=/dev/usb/lp0", "--lpt2", "|lp -d office", "--com1=/dev/ttyUSB0"},
         std::nullopt,
         false,
         false},
        {{"--help"}, 0, true, false},
        {{"--lpt1"}, 2, false, true},
        {{"--lpt1="}, 2, false, true},
        {{"--lpt1=|"}, 2, false, true},
        {{"--lpt3", "|  "}, 2, false, true},
        {{"--lpt2=pdf:| "}, 2, false, true},
        {{"--lpt1=text:|"}, 2, false, true},
        {{"--lpt4=pdf:printed.pdf", "--lpt1=pdf:|lp -s"}, std::nullopt, false, false},
        {{"--lpt5=x"}, 2, false, true},
        {{"--com1=tel:"}, 2, false, true},
        {{"--com2=tel:  "}, 2, false, true},
        {{"--format=tsv"}, 2, false, true},
        {{"--list", "--format=xml"}, 2, false, true},
        {{"--list", "--query=x"}, 2, false, true},
        {{"--list", "a", "b"}, 2, false, true},
        {{"--bogus"}, 2, false, true},
        {{"stray"}, 2, false, true},
    };
    for (const auto& c : cases) {
        std::string what = c.args.empty() ? "(none)" : c.args[0];
        Outcome o = run_with(c.args);
        EXPECT_EQ(o.status, c.status) << what;
        EXPECT_EQ(o.out.starts_with("Usage: telbinder"), c.usage_out) << what;
        EXPECT_EQ(o.err.find("Usage: telbinder") != std::string::npos, c.usage_err) << what;
        if (!c.usage_err) {
            EXPECT_EQ(o.err, "") << what;
        }
    }
    headless::reset();  // the targets set above
    Outcome version = run_with({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "Telbinder 2.52\n");
}

TEST(CommandLine, HelpTellsANewUserTheKeysTheFilesAndThePrinting) {
    std::string help = run_with({"--help"}).out;
    for (const char* text :
         {"F1 help", "Alt with a menu's letter", "Ctrl+X saves and leaves", "current folder",
          "PH.DAT", "mkdir -p ~/telbinder && cd ~/telbinder && telbinder", "text:TARGET",
          "pdf:TARGET", "Default: 'pdf:|lp -s'", "'|lp -s -o raw'"}) {
        EXPECT_NE(help.find(text), std::string::npos) << text;
    }
    size_t line_start = 0;
    for (size_t end; (end = help.find('\n', line_start)) != std::string::npos; line_start = end + 1)
        EXPECT_LE(end - line_start, 79u) << help.substr(line_start, end - line_start);
}

}  // namespace
