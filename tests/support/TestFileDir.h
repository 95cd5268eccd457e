// A directory of the running test's own under the temporary directory,
// named after a prefix, the process and the test, made when the fixture is
// built and removed with its files when it goes; with whole-file reading
// and writing for the tests' list files.
#pragma once

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>

class TestFileDir {
public:
    explicit TestFileDir(const std::string& prefix)
        : dir(std::filesystem::temp_directory_path() /
              (prefix + "-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
        std::filesystem::create_directories(dir);
    }
    ~TestFileDir() { std::filesystem::remove_all(dir); }
    TestFileDir(const TestFileDir&) = delete;
    TestFileDir& operator=(const TestFileDir&) = delete;

    std::string PathOf(const char* name) const { return (dir / name).string(); }
    static std::string Contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static void Write(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }

    const std::filesystem::path dir;
};
