// Switches one locale category (LC_ALL by default) to a named locale for the
// lifetime of the object, as the application may run under when the
// operator's locale is German (decimal comma) or Turkish (dotless i in
// case mapping). The locales come from the folder that the ctest fixture
// "test_locales" builds once ($KVX_BUILD_DIR/test-locales), so a test that needs one
// fails when it cannot have it, rather than passing without checking:
//
//     TestLocale locale("tr_TR.UTF-8");
//     ASSERT_TRUE(locale.Active()) << locale.Why();
#pragma once

#include <clocale>
#include <cstdlib>
#include <string>

class TestLocale {
public:
    explicit TestLocale(const char* name, int localeCategory = LC_ALL) : category(localeCategory) {
        const char* current = std::setlocale(category, nullptr);
        saved = current ? current : "C";
        const char* build = std::getenv("KVX_BUILD_DIR");
        const std::string folder = build && *build ? std::string(build) + "/test-locales" : "";
        if (!folder.empty()) {
            const char* old = std::getenv("LOCPATH");
            hadLocPath = old != nullptr;
            if (old)
                savedLocPath = old;
            ::setenv("LOCPATH", folder.c_str(), 1);
            changedLocPath = true;
        }
        active = std::setlocale(category, name) != nullptr;
        if (!active)
            why = std::string("cannot switch to the locale ") + name + " from \"" + folder +
                  "\" (the ctest fixture test_locales builds it; run the test through ctest)";
    }
    ~TestLocale() {
        std::setlocale(category, saved.c_str());
        if (changedLocPath) {
            if (hadLocPath)
                ::setenv("LOCPATH", savedLocPath.c_str(), 1);
            else
                ::unsetenv("LOCPATH");
        }
    }
    TestLocale(const TestLocale&) = delete;
    TestLocale& operator=(const TestLocale&) = delete;

    bool Active() const { return active; }
    const std::string& Why() const { return why; }

private:
    int category;
    std::string saved;
    std::string savedLocPath;
    std::string why;
    bool hadLocPath = false;
    bool changedLocPath = false;
    bool active = false;
};
