// Every test runs in a home of its own: HOME and the XDG folders point into a
// fresh temporary folder, made as the test starts and removed once it ends,
// so that no test reads or writes the user's real home (a file dialog's
// history, a VISA configuration) and none finds what an earlier one left.
// Outside the tests (start-up, the QApplication) a folder of the process is
// home. The test mains install it first, before anything reads the
// environment.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

class TestHomes final : public ::testing::EmptyTestEventListener {
public:
    // `moved` is told each new home's configuration folder.
    explicit TestHomes(std::function<void(const std::string& configHome)> moved = {})
        : moved(std::move(moved)) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kvx-test-home-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (::mkdtemp(name.data()) == nullptr) {
            std::perror("kvx tests: no temporary home");
            std::abort();
        }
        root = name.data();
        // Qt wants a runtime folder only its user can enter.
        const std::string runtime = root + "/runtime";
        std::filesystem::create_directory(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        Enter(root + "/process");
    }
    ~TestHomes() override {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    TestHomes(const TestHomes&) = delete;
    TestHomes& operator=(const TestHomes&) = delete;

    void OnTestStart(const ::testing::TestInfo&) override {
        Enter(root + "/test-" + std::to_string(++count));
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        std::error_code ignored;
        std::filesystem::remove_all(root + "/test-" + std::to_string(count), ignored);
        Enter(root + "/process");
    }

private:
    void Enter(const std::string& home) {
        const std::string config = home + "/.config";
        for (const char* sub : {"/.config", "/.local/share", "/.local/state", "/.cache"})
            std::filesystem::create_directories(home + sub);
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (home + "/.local/state").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
        if (moved)
            moved(config);
    }

    std::function<void(const std::string&)> moved;
    std::string root;
    int count = 0;
};
