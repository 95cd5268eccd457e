// A private configuration folder for one test: XDG_CONFIG_HOME points at a
// fresh temporary directory, so the operator's own lanvisa.conf never leaks
// in. Removed again at the end.
#pragma once

#include "ScopedEnv.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

class TempConfigDir {
public:
    TempConfigDir() {
        char tmpl[] = "/tmp/lanvisa-test-XXXXXX";
        const char* made = ::mkdtemp(tmpl);
        root_ = made != nullptr ? made : "/tmp";
        env_ = std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", root_.string());
    }
    ~TempConfigDir() {
        env_.reset();
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

    std::filesystem::path root() const { return root_; }

    // Writes kvx7720/lanvisa.conf below dir (the config folder by default).
    void writeConfig(const std::string& text, const std::filesystem::path& dir = {}) const {
        std::filesystem::path base = dir.empty() ? root_ : dir;
        std::filesystem::create_directories(base / "kvx7720");
        std::ofstream(base / "kvx7720" / "lanvisa.conf") << text;
    }

private:
    std::filesystem::path root_;
    std::unique_ptr<ScopedEnv> env_;
};
