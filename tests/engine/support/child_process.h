#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace testing_support {

// A program started with pipes to its standard input and output, for tests that need a second
// process. The destructor kills it if it still runs.
class ChildProcess {
public:
    ChildProcess(const std::string& program, const std::vector<std::string>& args);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The next line the child writes (without the newline); empty after `timeoutMs` or at end
    // of output.
    std::string readLine(int timeoutMs = 10000);
    // Writes `line` and a newline to the child's standard input.
    void writeLine(const std::string& line);
    // Closes the child's standard input (the test children then finish).
    void closeInput();
    // Waits for the end of the child: its exit code, or −signal when a signal ended it.
    int wait();

private:
    pid_t pid_ = -1;
    int toChild_ = -1;
    int fromChild_ = -1;
    std::string pending_;
};

// Result of running a program to its end.
struct RunResult {
    int exitCode;   // −signal when a signal ended it
    std::string out;
    std::string err;
};

// Runs `program` with `args` and collects its exit code, standard output and error output.
RunResult runProgram(const std::string& program, const std::vector<std::string>& args);

// The helper program of the engine tests (tests/engine/child).
std::string engineChildPath();

} // namespace testing_support
