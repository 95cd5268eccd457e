// The real kvx7720-sim, started on ephemeral loopback ports with its own
// portmapper, and stopped by its pid when the test ends.
#pragma once

#include "VisaLibrary.h"

#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

class SimProcess {
public:
    // With ownPortmapper the simulator answers portmapper calls itself on a
    // port of its own and leaves the system's rpcbind alone; without, it
    // registers with rpcbind on port 111.
    explicit SimProcess(std::vector<std::string> extraArgs = {}, bool ownPortmapper = true) {
        std::string exe = VisaLibrary::buildDir() + "/bin/kvx7720-sim";
        std::vector<std::string> args = {exe, "--port", "0"};
        if (ownPortmapper)
            args.insert(args.end(), {"--portmapper", "0", "--no-rpcbind"});
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            std::vector<char*> argv;
            for (std::string& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(exe.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        stdout_ = out[0];
        // The ports come first, then "ready"; give up after 10 s.
        std::string text;
        for (int waited = 0; waited < 10000 && text.find("ready\n") == std::string::npos;) {
            pollfd p{stdout_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) {
                waited += 100;
                continue;
            }
            char buf[256];
            ssize_t n = ::read(stdout_, buf, sizeof buf);
            if (n <= 0)
                break;
            text.append(buf, static_cast<std::size_t>(n));
        }
        rawPort_ = valueOf(text, "port ");
        portmapperPort_ = valueOf(text, "portmapper-port ");
        ready_ =
            text.find("ready\n") != std::string::npos && (portmapperPort_ > 0 || !ownPortmapper);
    }

    ~SimProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGCONT);
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        if (stdout_ >= 0)
            ::close(stdout_);
    }

    bool ready() const { return ready_; }
    int portmapperPort() const { return portmapperPort_; }
    int rawPort() const { return rawPort_; }
    // Stops the process and returns once it is stopped.
    void stop() const {
        ::kill(pid_, SIGSTOP);
        int status = 0;
        ::waitpid(pid_, &status, WUNTRACED);
    }
    void resume() const { ::kill(pid_, SIGCONT); }
    void kill() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    static int valueOf(const std::string& text, const std::string& key) {
        std::size_t at = 0;
        while ((at = text.find(key, at)) != std::string::npos) {
            if (at == 0 || text[at - 1] == '\n')
                return std::atoi(text.c_str() + at + key.size());
            at += key.size();
        }
        return 0;
    }

    pid_t pid_ = -1;
    int stdout_ = -1;
    int rawPort_ = 0;
    int portmapperPort_ = 0;
    bool ready_ = false;
};

// Sets an environment variable for the length of a scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_.c_str(), old_->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }

private:
    std::string name_;
    std::optional<std::string> old_;
};
