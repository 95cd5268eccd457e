#include "LanConfig.h"

#include "ResourceName.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <optional>

namespace lanvisa {

namespace {

std::string trim(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

std::string lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::optional<std::uint16_t> parsePort(const std::string& text) {
    std::string t = trim(text);
    if (t.empty() || t.size() > 5 || !std::all_of(t.begin(), t.end(), [](char c) {
            return std::isdigit(static_cast<unsigned char>(c));
        }))
        return std::nullopt;
    unsigned long v = std::stoul(t);
    if (v == 0 || v > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(v);
}

template <typename F> void forEachToken(const std::string& text, F f) {
    std::string token;
    for (char c : text) {
        if (c == ';' || std::isspace(static_cast<unsigned char>(c))) {
            if (!token.empty())
                f(token);
            token.clear();
        } else {
            token += c;
        }
    }
    if (!token.empty())
        f(token);
}

} // namespace

std::string LanConfig::configFilePath() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    if (xdg != nullptr && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] == '\0')
            return {};
        base = std::string(home) + "/.config";
    }
    return base + "/kvx7720/lanvisa.conf";
}

void LanConfig::addResource(const std::string& text) {
    ResourceName name;
    if (ResourceName::parse(text, &name) != VI_SUCCESS)
        return; // not a LAN descriptor this library can open
    std::string full = name.canonical();
    std::string key = lower(full);
    for (const std::string& have : resources_)
        if (lower(have) == key)
            return;
    resources_.push_back(full);
}

LanConfig LanConfig::load() {
    LanConfig c;
    if (const char* env = std::getenv("KVX7720_LAN_RESOURCES"))
        forEachToken(env, [&](const std::string& t) { c.addResource(t); });

    std::optional<std::uint16_t> filePort;
    std::string path = configFilePath();
    if (!path.empty()) {
        std::ifstream in(path);
        std::string line;
        while (std::getline(in, line)) {
            if (std::size_t hash = line.find('#'); hash != std::string::npos)
                line.erase(hash);
            line = trim(line);
            if (line.empty())
                continue;
            std::size_t eq = line.find('=');
            if (eq != std::string::npos) {
                if (lower(trim(line.substr(0, eq))) == "portmapper-port")
                    if (auto p = parsePort(line.substr(eq + 1)))
                        filePort = p;
                continue;
            }
            forEachToken(line, [&](const std::string& t) { c.addResource(t); });
        }
    }

    const char* envPort = std::getenv("KVX7720_PORTMAPPER_PORT");
    std::optional<std::uint16_t> port = envPort != nullptr ? parsePort(envPort) : std::nullopt;
    if (port)
        c.portmapperPort_ = *port;
    else if (filePort)
        c.portmapperPort_ = *filePort;
    return c;
}

} // namespace lanvisa
