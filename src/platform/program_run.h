#pragma once

#include <optional>
#include <string>
#include <vector>

// Runs another program and waits for it (Windows: CreateProcess + WaitForSingleObject).
// The program is always given by absolute path with an argument vector: no shell, no PATH search.
namespace platform {

struct RunOptions {
    // Written to the program's standard input, which is then closed; when unset, input is inherited.
    // A program that leaves early raises SIGPIPE here: callers that feed input ignore SIGPIPE.
    std::optional<std::string> input;
    // Capture standard output into ProgramResult::output; otherwise it is inherited. The call
    // returns once every holder of the pipe has closed it, so never capture a daemon's output.
    bool captureOutput = false;
    // Send standard error to /dev/null (for probes whose failure is an answer).
    bool quietErrors = false;
};

struct ProgramResult {
    bool started = false;
    int error = 0;        // errno when the program could not be started
    int exitCode = -1;    // 0..255; a program ended by signal N gives 128+N
    std::string output;   // captured standard output
};

// `arguments[0]` is the program's absolute path. The child starts with the default signal mask
// and dispositions, whatever the caller has blocked.
ProgramResult runProgram(const std::vector<std::string>& arguments, const RunOptions& options = {});

// The first of `candidates` that is an executable file, or "" (fixed install locations, never PATH).
std::string findExecutable(const std::vector<std::string>& candidates);

} // namespace platform
