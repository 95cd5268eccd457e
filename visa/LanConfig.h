// The operator's configuration of LAN resources, read afresh on every use:
//  - KVX7720_LAN_RESOURCES: descriptors separated by ";" or white space;
//  - $XDG_CONFIG_HOME/kvx7720/lanvisa.conf (default ~/.config/kvx7720/lanvisa.conf):
//    one descriptor per line, "#" starts a comment, and an optional line
//    "portmapper-port = N" for the VXI-11 portmapper;
//  - KVX7720_PORTMAPPER_PORT: the portmapper port, ahead of the file's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lanvisa {

class LanConfig {
public:
    static constexpr std::uint16_t kDefaultPortmapperPort = 111;

    static LanConfig load();

    // Configured descriptors in their full form, environment first, each once.
    const std::vector<std::string>& resources() const { return resources_; }
    std::uint16_t portmapperPort() const { return portmapperPort_; }

    static std::string configFilePath();

private:
    void addResource(const std::string& text);

    std::vector<std::string> resources_;
    std::uint16_t portmapperPort_ = kDefaultPortmapperPort;
};

} // namespace lanvisa
