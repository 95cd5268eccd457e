// The operator's configuration of LAN resources:
//  - KVX7720_LAN_RESOURCES: descriptors separated by ";" or white space;
//  - $XDG_CONFIG_HOME/kvx7720/lanvisa.conf (default ~/.config/kvx7720/lanvisa.conf):
//    one descriptor per line, "#" starts a comment, and an optional line
//    "portmapper-port = N" for the VXI-11 portmapper;
//  - KVX7720_PORTMAPPER_PORT: the portmapper port, ahead of the file's.
// A descriptor longer than a find list can hand out (VI_FIND_BUFLEN - 1
// characters) is skipped, and so is a file line longer than kMaxLine, so that
// no configured text, however long, costs more than a bounded amount of work.
// The file is read only when it is a regular file of at most kMaxFileSize
// bytes (opened without blocking, then checked), so that a FIFO, a device or
// a link to one never holds up a search or an open. It is read again only
// when it has changed (its inode, size or modification time), so that a
// search followed by an open of each resource found reads it once; the
// environment is looked at on every use.
#pragma once

#include "visa.h"

#include <cstddef>
#include <cstdint>
#include <istream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace lanvisa {

class LanConfig {
public:
    static constexpr std::uint16_t kDefaultPortmapperPort = 111;
    static constexpr std::size_t kMaxDescriptor = VI_FIND_BUFLEN - 1;
    static constexpr std::size_t kMaxLine = 4096;
    static constexpr std::size_t kMaxFileSize = 4u * 1024u * 1024u;

    // From the environment and the configuration file.
    static LanConfig load();
    // The portmapper port alone, as load() would give it, without building
    // the list of resources.
    static std::uint16_t loadPortmapperPort();
    // The same from given texts: the resource variable's value, the file's
    // content and the port variable's value (each may be absent).
    static LanConfig read(const char* resources, std::istream* file, const char* port);

    // Configured descriptors in their full form, environment first, each once.
    const std::vector<std::string>& resources() const { return resources_; }
    std::uint16_t portmapperPort() const { return portmapperPort_; }

    static std::string configFilePath();

private:
    void addResource(std::string_view text);
    template <typename F> void readLines(std::istream& in, F onLine);

    std::vector<std::string> resources_;
    std::set<std::string> keys_; // the descriptors in lower case, for listing each once
    std::uint16_t portmapperPort_ = kDefaultPortmapperPort;
    bool portConfigured_ = false; // the port came from the file or the variable
};

} // namespace lanvisa
