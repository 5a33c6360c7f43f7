/*
 * Runs a program to its end and hands back its output, exit code or start error. The pipes and
 * file actions are prepared first, then the child is spawned, the parent drops its copies of the
 * child's pipe ends, data is exchanged until both pipes are closed, and only then is the child
 * collected. A start that fails leaves an errno in the result and `started` unset.
 */
#include "platform/program_run.h"

#include "platform/linux/spawn_objects.h"
#include "platform/unique_fd.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace platform {

namespace {

bool makePipe(UniqueFd& readEnd, UniqueFd& writeEnd)
{
    // Close-on-exec keeps the original descriptors out of the child, which gets only the dup2
    // copies; a child holding the write end of its own input would never see it end.
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) < 0)
        return false;
    readEnd.reset(fds[0]);
    writeEnd.reset(fds[1]);
    return true;
}

// Feeds the input and drains the output together, so neither side can fill a pipe and stall.
void exchange(UniqueFd& input, const std::string& data, UniqueFd& output, std::string& collected)
{
    std::size_t written = 0;
    // Nothing to send: closing at once gives the child end of file.
    if (input && data.empty())
        input.reset();
    // POLLOUT promises only some room, so a blocking write of more than fits would stall here
    // while the output fills up.
    if (input)
        ::fcntl(input.get(), F_SETFL, ::fcntl(input.get(), F_GETFL) | O_NONBLOCK);
    while (input || output) {
        pollfd fds[2];
        int count = 0;
        int inputIndex = -1;
        int outputIndex = -1;
        if (input) {
            inputIndex = count;
            fds[count++] = {input.get(), POLLOUT, 0};
        }
        if (output) {
            outputIndex = count;
            fds[count++] = {output.get(), POLLIN, 0};
        }
        if (::poll(fds, count, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Any event counts, not just POLLOUT: an error or hang-up must reach the write, whose
        // failure closes the pipe and lets the loop end.
        if (inputIndex >= 0 && fds[inputIndex].revents != 0) {
            const ssize_t n = ::write(input.get(), data.data() + written, data.size() - written);
            if (n > 0)
                written += static_cast<std::size_t>(n);
            if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == data.size())
                input.reset();
        }
        if (outputIndex >= 0 && fds[outputIndex].revents != 0) {
            char buffer[4096];
            const ssize_t n = ::read(output.get(), buffer, sizeof(buffer));
            if (n > 0)
                collected.append(buffer, static_cast<std::size_t>(n));
            else if (n == 0 || (errno != EAGAIN && errno != EINTR))
                output.reset();
        }
    }
}

} // namespace

ProgramResult runProgram(const std::vector<std::string>& arguments, const RunOptions& options)
{
    ProgramResult result;
    // posix_spawn does not search PATH, so only absolute paths are taken; the empty string
    // findExecutable returns for no match ends here as ENOENT.
    if (arguments.empty() || arguments[0].empty() || arguments[0][0] != '/') {
        result.error = ENOENT;
        return result;
    }

    UniqueFd inputRead, inputWrite, outputRead, outputWrite;
    linux_detail::SpawnActions actions;
    if (options.input) {
        if (!makePipe(inputRead, inputWrite)) {
            result.error = errno;
            return result;
        }
        posix_spawn_file_actions_adddup2(&actions.value, inputRead.get(), STDIN_FILENO);
    }
    if (options.captureOutput) {
        if (!makePipe(outputRead, outputWrite)) {
            result.error = errno;
            return result;
        }
        posix_spawn_file_actions_adddup2(&actions.value, outputWrite.get(), STDOUT_FILENO);
    }
    if (options.quietErrors)
        posix_spawn_file_actions_addopen(&actions.value, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    linux_detail::CleanSignalAttributes attributes;

    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t pid = -1;
    const int spawnError = ::posix_spawn(&pid, argv[0], &actions.value, &attributes.value, argv.data(), environ);
    if (spawnError != 0) {
        result.error = spawnError;
        return result;
    }
    result.started = true;
    // While the parent held the output's write end, reading would never reach end of file and the
    // exchange would not return.
    inputRead.reset();
    outputWrite.reset();

    exchange(inputWrite, options.input.value_or(std::string()), outputRead, result.output);

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            result.exitCode = 255;
            return result;
        }
    }
    // Follows the shell's convention: a child killed by SIGKILL (9) gives 137.
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.exitCode = 128 + WTERMSIG(status);
    return result;
}

std::string findExecutable(const std::vector<std::string>& candidates)
{
    for (const std::string& candidate : candidates) {
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

} // namespace platform
