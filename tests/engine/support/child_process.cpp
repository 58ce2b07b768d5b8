/*
 * Starts helper programs for tests with posix_spawn and the caller's environment. ChildProcess
 * keeps pipes to a running child's standard input and output and buffers partial lines in
 * pending_, while runProgram sends output and error output to files and waits for the end. Both
 * turn the wait status into an exit code or a negated signal number.
 */
#include "engine/support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "engine/support/temp_dir.h"

extern char** environ;

namespace testing_support {

namespace {

// The pointers point into `program` and `args`, so the vector is valid only while those strings
// live; the final null ends the list as posix_spawn needs.
std::vector<char*> argvOf(const std::string& program, const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// Any status that is neither a normal exit nor a signal gives -1000.
int exitCodeOf(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return -WTERMSIG(status);
    return -1000;
}

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args)
{
    int in[2];
    int out[2];
    // Both pipes are close-on-exec so that no end leaks into the child; the dup2 onto 0 and 1
    // gives the child copies without that flag.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    auto argv = argvOf(program, args);
    const int rc = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    toChild_ = in[1];
    fromChild_ = out[0];
    if (rc != 0)
        throw std::runtime_error("cannot start " + program);
}

ChildProcess::~ChildProcess()
{
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (toChild_ >= 0)
        ::close(toChild_);
    if (fromChild_ >= 0)
        ::close(fromChild_);
}

std::string ChildProcess::readLine(int timeoutMs)
{
    // Bytes past the first newline stay in pending_ for the next call: if one read brings two
    // lines a and b, the first call returns a and the second returns b without polling.
    while (pending_.find('\n') == std::string::npos) {
        pollfd p{fromChild_, POLLIN, 0};
        // A timeout, a poll error or end of output returns empty and leaves any partial line in
        // pending_.
        if (::poll(&p, 1, timeoutMs) <= 0)
            return {};
        char buf[256];
        const ssize_t n = ::read(fromChild_, buf, sizeof buf);
        if (n <= 0)
            return {};
        pending_.append(buf, static_cast<std::size_t>(n));
    }
    const auto end = pending_.find('\n');
    std::string line = pending_.substr(0, end);
    pending_.erase(0, end + 1);
    return line;
}

void ChildProcess::writeLine(const std::string& line)
{
    const std::string text = line + '\n';
    std::size_t done = 0;
    while (done < text.size()) {
        // A write may take only part of the text, so the loop goes on from `done`.
        const ssize_t n = ::write(toChild_, text.data() + done, text.size() - done);
        if (n <= 0)
            throw std::runtime_error("cannot write to the child");
        done += static_cast<std::size_t>(n);
    }
}

void ChildProcess::closeInput()
{
    if (toChild_ >= 0)
        ::close(toChild_);
    toChild_ = -1;
}

int ChildProcess::wait()
{
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // Marking the child as reaped keeps the destructor from killing its pid.
    pid_ = -1;
    return exitCodeOf(status);
}

// Output goes to files rather than pipes, so a child that writes a lot cannot block on a full pipe
// while this waits; both files are read back after it exits.
RunResult runProgram(const std::string& program, const std::vector<std::string>& args)
{
    TempDir dir;
    const std::string outPath = dir.file("out");
    const std::string errPath = dir.file("err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    auto argv = argvOf(program, args);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        throw std::runtime_error("cannot start " + program);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return RunResult{exitCodeOf(status), slurp(outPath), slurp(errPath)};
}

std::string engineChildPath()
{
    return ENGINE_CHILD_PATH;
}

} // namespace testing_support
