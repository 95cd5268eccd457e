/*
 * Runs the simulator as a forked child and drives it through one piece of shared state, its pid.
 * Start() reads the child's stdout through a pipe until the ready line, then fills the port map
 * from which the resource strings at the end are built. Pausing, resuming and ending it all signal
 * that pid and then wait on it; whichever wait finds the child gone sets pid to -1, which turns
 * later calls into no-ops and keeps signals off a reused number.
 */
#include "support/SimProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace kvxtest {

std::string BuildDir() {
    // An empty variable counts as unset.
    if (const char* dir = std::getenv("KVX_BUILD_DIR"); dir != nullptr && *dir != '\0')
        return dir;
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    // Two levels up: /b/bin/visa_test gives /b.
    return exe.parent_path().parent_path().string();
}

std::string SimulatorPath() {
    return BuildDir() + "/bin/kvx7720-sim";
}

std::vector<std::string> OwnPortmapperArgs(const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"--port", "0", "--no-rpcbind", "--portmapper", "0"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

std::vector<std::string> ReadLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

SimProcess::~SimProcess() {
    // Ended before the pipe closes, since a child still writing to a pipe without a reader would
    // get SIGPIPE.
    Terminate();
    if (output >= 0)
        ::close(output);
}

bool SimProcess::Start(const std::string& program, const std::vector<std::string>& args) {
    int pipeFds[2];
    // Close-on-exec drops both original ends at execv; the dup2 copy on stdout lacks the flag and
    // survives.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        error = "pipe failed";
        return false;
    }
    // Owns the characters argv points into, so it must be complete before the pointers are taken
    // and stay unchanged until execv.
    std::vector<std::string> all = {program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();
    pid = ::fork();
    if (pid == 0) {
        // Ends with the test, however the test ends.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // Had the parent died before prctl took effect, no death signal would come; a changed
        // parent pid reveals that.
        if (::getppid() != parent)
            ::_exit(127);
        ::dup2(pipeFds[1], STDOUT_FILENO);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    output = pipeFds[0];
    if (pid < 0) {
        error = "fork failed";
        return false;
    }
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // One read may hold part of a line or several, so the search covers all text so far. The
    // deadline spans the whole loop, and a failure here leaves pid set for the destructor to end
    // the child.
    while (text.find("ready\n") == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        pollfd p{output, POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) {
            error = "no ready line from " + program + "; output so far: " + text;
            return false;
        }
        char buffer[256];
        const ssize_t n = ::read(output, buffer, sizeof buffer);
        if (n <= 0) {
            error = program + " ended before it was ready; output: " + text;
            return false;
        }
        text.append(buffer, static_cast<size_t>(n));
    }
    std::istringstream lines(text);
    std::string name;
    int port = 0;
    // "port 5025\nready\n" stores port=5025, then stops at "ready" before a number is expected.
    while (lines >> name && name != "ready" && lines >> port)
        ports[name] = port;
    return true;
}

int SimProcess::Port(const std::string& name) const {
    const auto it = ports.find(name);
    return it == ports.end() ? 0 : it->second;
}

void SimProcess::Pause() {
    if (pid <= 0)
        return;
    ::kill(pid, SIGSTOP);
    // The signal takes effect later; wait until every thread has stopped.
    int status = 0;
    pid_t reported = -1;
    do {
        reported = ::waitpid(pid, &status, WUNTRACED);
    } while (reported < 0 && errno == EINTR);
    // This wait also reaps a child that ended instead of stopping.
    if (reported == pid && (WIFEXITED(status) || WIFSIGNALED(status)))
        pid = -1;
}

void SimProcess::Resume() {
    if (pid <= 0)
        return;
    ::kill(pid, SIGCONT);
    int status = 0;
    // Expects a stopped child: SIGCONT to a running one reports nothing, and the wait would last
    // until it ends.
    pid_t reported = -1;
    do {
        reported = ::waitpid(pid, &status, WCONTINUED);
    } while (reported < 0 && errno == EINTR);
    if (reported == pid && (WIFEXITED(status) || WIFSIGNALED(status)))
        pid = -1;
}

void SimProcess::Kill() {
    if (pid <= 0)
        return;
    ::kill(pid, SIGKILL);
    WaitExit(std::chrono::seconds(10));
}

std::optional<int> SimProcess::Terminate(std::chrono::milliseconds timeout) {
    if (pid <= 0)
        return std::nullopt;
    ::kill(pid, SIGCONT);
    ::kill(pid, SIGTERM);
    // Stays -1 when WaitExit finds no child left to reap.
    int status = -1;
    if (WaitExit(timeout, &status))
        return status;
    Kill();
    return std::nullopt;
}

bool SimProcess::WaitExit(std::chrono::milliseconds timeout, int* status) {
    if (pid <= 0)
        return true; // nothing to wait for, and waitpid(-1) would reap another child
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int s = 0;
        const pid_t ended = ::waitpid(pid, &s, WNOHANG);
        // ECHILD means it was already reaped elsewhere: ended, but with no status to pass on.
        if (ended == pid || (ended < 0 && errno == ECHILD)) {
            if (ended == pid && status != nullptr)
                *status = s;
            pid = -1;
            return true;
        }
        // Checked after waitpid, so a zero timeout still polls once.
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::string SocketResource(const SimProcess& sim) {
    return "TCPIP0::127.0.0.1::" + std::to_string(sim.Port("port")) + "::SOCKET";
}

// The variable is process-wide: with two simulators, the latest call decides which portmapper is
// used.
std::string Vxi11Resource(const SimProcess& sim) {
    ::setenv("KVX7720_PORTMAPPER_PORT", std::to_string(sim.Port("portmapper-port")).c_str(), 1);
    return "TCPIP0::127.0.0.1::inst0::INSTR";
}

} // namespace kvxtest
