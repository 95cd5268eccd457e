/*
 * Starts the simulator as a child process, learns its ports from its standard output and ends it
 * again; helpers run other programs and read text files. Start must succeed before Port has
 * anything to report. Terminate and WaitExit share pid_, which is positive while there is a child
 * to reap and becomes -1 once that is done. The read end of the output pipe stays open until the
 * object is destroyed.
 */
#include "sim/net/SimProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace simtest {

std::string BuildBinDir() {
    if (const char* dir = std::getenv("KVX_BUILD_DIR"))
        return std::string(dir) + "/bin";
    // The tests are built into the same bin directory as the simulator.
    std::error_code error;
    // The error_code overload does not throw; on failure the path is empty and so is the result. A
    // test at /x/bin/t gives /x/bin.
    return std::filesystem::read_symlink("/proc/self/exe", error).parent_path().string();
}

// Collects output until the pipe ends or time runs out, then waits for the exit with whatever time
// is left. With a limit of 30 s and output ending after 29 s, the program has 1 s to exit before
// it is killed.
ProgramResult RunProgram(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
    ProgramResult result;
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return result;
    std::vector<std::string> copy = argv;
    std::vector<char*> args;
    for (std::string& a : copy)
        args.push_back(a.data());
    // execvp finds the end of the arguments by this null pointer.
    args.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        ::dup2(pipeFds[1], STDERR_FILENO);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        pollfd p{pipeFds[0], POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0)
            break;
        char buffer[4096];
        ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        result.output.append(buffer, static_cast<size_t>(n));
    }
    ::close(pipeFds[0]);
    if (pid < 0)
        return result;
    int status = 0;
    // WNOHANG returns 0 while the child still runs, so the deadline can be checked between short
    // sleeps.
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            result.output += "\n[killed after the time-out]";
            return result;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    return result;
}

// A file that cannot be opened gives an empty list, just as an empty file does. A last line
// without a line feed is still returned.
std::vector<std::string> ReadLines(const std::string& path) {
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}

// The process is ended before the pipe is closed, because writing to a pipe without a reader
// raises SIGPIPE.
SimProcess::~SimProcess() {
    if (pid_ > 0)
        Terminate(std::chrono::seconds(5));
    if (out_ >= 0)
        ::close(out_);
}

bool SimProcess::Start(const std::vector<std::string>& args) {
    int pipeFds[2];
    // Close-on-exec keeps both ends out of other programs the test starts. One that inherited the
    // write end would hide the simulator's end of output.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        error_ = "pipe failed";
        return false;
    }
    std::string program = BuildBinDir() + "/kvx7720-sim";
    std::vector<std::string> all = {program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
        // A test that dies (killed, crashed) takes its simulator with it.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::dup2(pipeFds[1], STDOUT_FILENO);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    // Stored before the failure checks, so the destructor closes it on those paths too.
    out_ = pipeFds[0];
    if (pid_ < 0) {
        error_ = "fork failed";
        return false;
    }
    // Read its first lines until "ready", for at most ten seconds.
    std::string text;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The text accumulates because a read may split the word: "rea" and then "dy\n" still match.
    while (text.find("ready\n") == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        pollfd p{out_, POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) {
            error_ = "no ready line; output so far: " + text;
            return false;
        }
        char buffer[256];
        ssize_t n = ::read(out_, buffer, sizeof buffer);
        if (n <= 0) {
            error_ = "simulator ended before it was ready; output: " + text;
            return false;
        }
        text.append(buffer, static_cast<size_t>(n));
    }
    std::istringstream lines(text);
    std::string name;
    int port = 0;
    // Reads pairs of name and number: "port 5025 ready" stores 5025 under "port". The test for
    // "ready" comes before the number is read, since none follows it.
    while (lines >> name && name != "ready" && lines >> port)
        ports_[name] = port;
    return true;
}

int SimProcess::Port(const std::string& name) const {
    auto it = ports_.find(name);
    // An unknown name gives 0, as does any name before a successful start.
    return it == ports_.end() ? 0 : it->second;
}

// Checks at least once, even with a zero timeout. On a time-out the child stays unreaped and pid_
// is kept, so the caller can signal it and wait again.
bool SimProcess::WaitExit(std::chrono::milliseconds timeout, int* status) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int s = 0;
        pid_t r = ::waitpid(pid_, &s, WNOHANG);
        if (r == pid_) {
            // After reaping, the system may give the number to another process, so it must not be
            // signalled again.
            pid_ = -1;
            if (status)
                *status = s;
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Returns the raw wait status, to be read with WIFEXITED and the like. It is nullopt when there is
// no child or when SIGTERM did not end it in time.
std::optional<int> SimProcess::Terminate(std::chrono::milliseconds timeout) {
    // kill treats 0 and negative numbers as groups of processes, so only a positive pid_ may reach
    // it.
    if (pid_ <= 0)
        return std::nullopt;
    ::kill(pid_, SIGTERM);
    int status = 0;
    if (WaitExit(timeout, &status))
        return status;
    ::kill(pid_, SIGKILL);
    // Reaps the killed child, which would otherwise remain as a zombie, and resets pid_.
    WaitExit(std::chrono::seconds(5));
    return std::nullopt;
}

} // namespace simtest
