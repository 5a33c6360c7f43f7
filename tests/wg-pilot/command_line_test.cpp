/*
 * Runs the wg-pilot command line parser in-process and checks its three outcomes: a filled
 * commandLine, a rejection with exit code 2 and a message on the error stream, or help and version
 * text with exit code 0. The parse helper supplies the program name and two string streams, so
 * each test sees the result together with everything that was printed. An empty commandLine means
 * the program should end with exitCode.
 */
#include "main/command_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

using namespace Vaxon::WgPilot;

namespace {

struct Parsed {
    ParsedCommandLine result;
    std::string out;
    std::string err;
};

// Puts the program name in front, as argv[0] would be, so the tests list just the real arguments.
// The vector is taken by value because the insertion changes it.
Parsed parse(std::vector<const char*> arguments)
{
    arguments.insert(arguments.begin(), "wg-pilot");
    std::ostringstream out;
    std::ostringstream err;
    // The two strings start empty and are filled from the streams afterwards, since the parser
    // writes its output during this call.
    Parsed parsed{parse_command_line(static_cast<int>(arguments.size()), arguments.data(), out, err), {}, {}};
    parsed.out = out.str();
    parsed.err = err.str();
    return parsed;
}

TEST(CommandLine, TheServiceFormsAreAcceptedAsTheyStand)
{
    const Parsed run = parse({"--log", "/l/c.log", "run", "-k", "zob-rud", "-c", "/cfg/wg.conf", "--wg-log", "/p/w.log"});
    ASSERT_TRUE(run.result.commandLine);
    EXPECT_EQ(run.result.commandLine->subcommand, CommandLine::Subcommand::Run);
    EXPECT_EQ(run.result.commandLine->log_file, "/l/c.log");
    EXPECT_EQ(run.result.commandLine->config_file, "/cfg/wg.conf");
    EXPECT_EQ(run.result.commandLine->wg_log_file, "/p/w.log");
    EXPECT_EQ(run.result.commandLine->symmetric_key, "zob-rud");

    const Parsed terminate = parse({"--log", "/l/s.log", "terminate"});
    ASSERT_TRUE(terminate.result.commandLine);
    EXPECT_EQ(terminate.result.commandLine->subcommand, CommandLine::Subcommand::Terminate);
    EXPECT_EQ(terminate.result.commandLine->log_file, "/l/s.log");

    // The same options under their other spellings: -l for --log, --key for -k, --config for -c
    // and -w for --wg-log. A parsed result already shows that all required options were
    // recognised.
    const Parsed shortForms = parse({"-l", "x", "run", "--key", "k", "--config", "c", "-w", "w"});
    ASSERT_TRUE(shortForms.result.commandLine);
    EXPECT_EQ(shortForms.result.commandLine->config_file, "c");
}

TEST(CommandLine, RejectedFormsExitTwoWithAMessage)
{
    // Each row breaks one rule while the rest stays valid, so a row that parses points at the rule
    // that was lost. The last row gives --log without its value.
    const std::vector<std::vector<const char*>> rejected = {
        {"run", "-k", "k", "-c", "c", "-w", "w"},          // no --log
        {"--log", "x", "run", "-c", "c", "-w", "w"},       // no -k
        {"--log", "x", "run", "-k", "k", "-c", "c"},       // no -w
        {"--log", "x", "run", "-k", "k", "-w", "w"},       // no -c
        {"--log", "x"},                                     // no subcommand
        {"--log", "x", "start"},                            // unknown subcommand
        {"--log", "x", "terminate", "extra"},               // no positional arguments
        {"--log", "x", "run", "-k", "k", "-c", "c", "-w", "w", "--bogus"},
        {"--log"},
    };
    for (const auto& arguments : rejected) {
        const Parsed parsed = parse(arguments);
        EXPECT_FALSE(parsed.result.commandLine);
        EXPECT_EQ(parsed.result.exitCode, 2);
        EXPECT_NE(parsed.err.find("error: "), std::string::npos) << parsed.err;
        // Errors must stay off standard output, which is kept for requested text such as help.
        EXPECT_TRUE(parsed.out.empty());
    }
}

TEST(CommandLine, HelpAndVersionEndAtOnceWithZero)
{
    // In the last row run lacks its required -k, -c and -w, yet help must win over the
    // missing-option error and give 0 instead of 2.
    for (const auto& arguments : std::vector<std::vector<const char*>>{{"--help"}, {"-h"}, {"--log", "x", "run", "--help"}}) {
        const Parsed parsed = parse(arguments);
        EXPECT_FALSE(parsed.result.commandLine);
        EXPECT_EQ(parsed.result.exitCode, 0);
        EXPECT_NE(parsed.out.find("Usage: wg-pilot"), std::string::npos);
    }
    const Parsed run = parse({"--log", "x", "run", "--help"});
    EXPECT_NE(run.out.find("AES key to encrypt data"), std::string::npos);
    EXPECT_NE(run.out.find("SYMMETRIC_KEY"), std::string::npos);

    const Parsed version = parse({"--version"});
    EXPECT_EQ(version.result.exitCode, 0);
    EXPECT_EQ(version.out, "wg-pilot 1.0\n");
}

} // namespace
