// The real simulator process, kvx7720-sim, on ephemeral loopback ports with
// a portmapper of its own (so VXI-11 runs without the system's rpcbind and in
// parallel with other tests). Stopped and killed by its own pid.
#ifndef KVX7720_TESTS_SIMPROCESS_H
#define KVX7720_TESTS_SIMPROCESS_H

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

class SimProcess {
public:
    // `simulator` is the kvx7720-sim executable; `extra` its further options.
    SimProcess(const std::string& simulator, std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {simulator,      "--port",       "0",
                                         "--no-rpcbind", "--portmapper", "0"};
        args.insert(args.end(), extra.begin(), extra.end());
        int out[2];
        if (pipe(out) != 0)
            throw std::runtime_error("pipe failed");
        pid_ = fork();
        if (pid_ < 0)
            throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            std::vector<char*> argv;
            for (std::string& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(out[1]);
        ReadPorts(out[0]);
        close(out[0]);
    }
    ~SimProcess() { Kill(); }
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    int Port(const std::string& name) const {
        auto it = ports_.find(name);
        return it == ports_.end() ? -1 : it->second;
    }
    std::string SocketResource() const {
        return "TCPIP0::127.0.0.1::" + std::to_string(Port("port")) + "::SOCKET";
    }
    // The VXI-11 resource; the VISA library finds the core channel through
    // the simulator's portmapper, given by KVX7720_PORTMAPPER_PORT.
    std::string Vxi11Resource() const {
        setenv("KVX7720_PORTMAPPER_PORT", std::to_string(Port("portmapper-port")).c_str(), 1);
        return "TCPIP0::127.0.0.1::inst0::INSTR";
    }

    // Stops the simulator and returns once it has stopped: a signal is
    // delivered asynchronously, and a still-running thread could answer.
    void Stop() {
        if (pid_ <= 0)
            return;
        kill(pid_, SIGSTOP);
        int status = 0;
        waitpid(pid_, &status, WUNTRACED);
    }
    void Continue() {
        if (pid_ > 0)
            kill(pid_, SIGCONT);
    }
    void Kill() {
        if (pid_ <= 0)
            return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    // The program messages the simulator received, from its --log file.
    static std::vector<std::string> LogLines(const std::string& path) {
        std::ifstream in(path);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

private:
    // Reads "port N" lines up to "ready", for at most ten seconds.
    void ReadPorts(int fd) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::string text;
        while (text.find("ready\n") == std::string::npos) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd p{fd, POLLIN, 0};
            if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0)
                throw std::runtime_error("the simulator did not get ready: " + text);
            char buffer[256];
            ssize_t n = read(fd, buffer, sizeof buffer);
            if (n <= 0)
                throw std::runtime_error("the simulator ended: " + text);
            text.append(buffer, static_cast<size_t>(n));
        }
        std::istringstream lines(text);
        std::string name;
        int value = 0;
        while (lines >> name && name != "ready" && lines >> value)
            ports_[name] = value;
    }

    pid_t pid_ = -1;
    std::map<std::string, int> ports_;
};

#endif
