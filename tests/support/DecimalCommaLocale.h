// Switches LC_NUMERIC to a locale whose decimal point is a comma (as the
// application may run under when the operator's locale is German), for the
// lifetime of the object. When the system has no such locale installed, one
// is compiled with localedef into a private folder. Active() tells whether
// the switch happened.
#pragma once

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

class DecimalCommaLocale {
public:
    DecimalCommaLocale() {
        const char* current = std::setlocale(LC_NUMERIC, nullptr);
        saved = current ? current : "C";
        if (Switch())
            return;
        folder =
            std::filesystem::temp_directory_path() / ("kvx-locale-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        const std::string command =
            "localedef -i de_DE -f UTF-8 '" + (folder / name).string() + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0)
            return;
        ::setenv("LOCPATH", folder.c_str(), 1);
        Switch();
    }
    ~DecimalCommaLocale() {
        std::setlocale(LC_NUMERIC, saved.c_str());
        if (!folder.empty()) {
            ::unsetenv("LOCPATH");
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    }
    DecimalCommaLocale(const DecimalCommaLocale&) = delete;
    DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;

    bool Active() const { return active; }

private:
    bool Switch() {
        active = std::setlocale(LC_NUMERIC, name) != nullptr &&
                 std::localeconv()->decimal_point[0] == ',';
        return active;
    }

    static constexpr const char* name = "de_DE.UTF-8";
    std::string saved;
    std::filesystem::path folder;
    bool active = false;
};
