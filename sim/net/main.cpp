// kvx7720-sim: the generator simulator's executable.
#include "sim/net/SimCommandLine.h"
#include "sim/net/SimServer.h"

#include <csignal>
#include <cstdio>

namespace {
void OnStopSignal(int) {
    kvxsim::SimServer::RequestStop();
}
} // namespace

int main(int argc, char** argv) {
    std::string error;
    auto commandLine = kvxsim::SimCommandLine::Parse(argc, argv, error);
    if (!commandLine) {
        std::fprintf(stderr, "kvx7720-sim: %s\n%s", error.c_str(), kvxsim::SimCommandLine::Usage());
        return 2;
    }
    if (commandLine->help || commandLine->version) {
        std::fputs(commandLine->help ? kvxsim::SimCommandLine::Usage()
                                     : "kvx7720-sim " KVX_VERSION "\n",
                   stdout);
        // Output is buffered, so a full disk or a closed pipe may show only at the flush; it then
        // gives exit status 1.
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    // With SIGPIPE ignored, a write to a socket whose client has left returns an error instead of
    // ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    kvxsim::SimServer server(std::move(*commandLine));
    // sa_flags stays zero, without SA_RESTART, so a stop signal can interrupt a blocking call.
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    return server.Run(stdout, stderr);
}
