// The library names, and ConnectLive loading real shared libraries with
// dlopen and binding their functions by name.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "app/SfpApp.h"
#include "instrument/ConnectLive.h"
#include "instrument/LibraryPaths.h"
#include "support/RecordingOperator.h"

using ::testing::ElementsAre;

namespace {

// Sets an environment variable for the scope, restoring it afterwards.
class ScopedVariable {
public:
    // A null value removes the variable for the scope, which is not the same as setting it to an
    // empty text. The name pointer is kept and used again by the destructor, so the text it points
    // to must outlive the object.
    ScopedVariable(const char* name_, const char* value) : name(name_) {
        // The old value is copied before the change below, because the pointer from getenv may
        // stop being valid once setenv or unsetenv has run.
        if (const char* old = std::getenv(name))
            previous = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // A variable that was absent before is removed again instead of being left empty. The optional
    // is what keeps the two cases apart.
    ~ScopedVariable() {
        if (previous)
            setenv(name, previous->c_str(), 1);
        else
            unsetenv(name);
    }

private:
    const char* name;
    std::optional<std::string> previous;
};

// The build puts the test programs in bin/ and the libraries in lib/.
TEST(LibraryPathsTest, BundledLibrariesLieInLibNextToTheProgramsDirectory) {
    EXPECT_TRUE(std::filesystem::exists(BundledLibraryPath("libsfpcore.a")));
    EXPECT_FALSE(std::filesystem::exists(BundledLibraryPath("no-such-library.so")));
}

TEST(LibraryPathsTest, TheVariablesNameTheFilesTried) {
    ScopedVariable visa(kVisaLibraryVariable, "/nonexistent/visa-x.so");
    ScopedVariable driver(kDriverLibraryVariable, "/nonexistent/driver-x.so");
    std::string file;
    // The out parameter receives the path that was tried even though the open fails, so a report
    // can name the file.
    EXPECT_EQ(OpenVisaLibrary(file), nullptr);
    EXPECT_EQ(file, "/nonexistent/visa-x.so");
    EXPECT_EQ(OpenDriverLibrary(file), nullptr);
    EXPECT_EQ(file, "/nonexistent/driver-x.so");
}

TEST(LibraryPathsTest, WithoutVariablesTheBundledLibrariesAreTried) {
    ScopedVariable visa(kVisaLibraryVariable, nullptr);
    ScopedVariable driver(kDriverLibraryVariable, ""); // empty counts as unset
    std::string file;
    OpenDriverLibrary(file);
    EXPECT_EQ(file, BundledLibraryPath("libkvx7720.so.1"));
    EXPECT_TRUE(std::filesystem::exists(file)) << file;
    OpenVisaLibrary(file);
    // Which file is expected depends on the machine. Where the system library loads, its name must
    // be reported; elsewhere the bundled one must be. The probe's own handle is closed at once.
    if (void* system = dlopen(kSystemVisaLibrary, RTLD_NOW | RTLD_LOCAL)) {
        dlclose(system);
        EXPECT_EQ(file, kSystemVisaLibrary);
    } else {
        EXPECT_EQ(file, BundledLibraryPath("kvx7720/liblanvisa.so"));
        EXPECT_TRUE(std::filesystem::exists(file)) << file;
    }
}

// The three texts are templates: Expand replaces their $ keys when the case runs, so the same key
// stands for one path in the variables and in the expected message.
struct LoadCase {
    const char* visa;
    const char* driver;
    std::string message;
};

std::string Expand(const char* text) {
    std::string s = text;
    // The search goes on behind the inserted value, so a value that contains its own key cannot
    // make the loop run forever.
    const auto put = [&s](const std::string& key, const std::string& value) {
        for (auto pos = s.find(key); pos != std::string::npos;
             pos = s.find(key, pos + value.size()))
            s.replace(pos, key.size(), value);
    };
    put("$FULL", STUB_VISA_FULL);
    put("$PARTIAL", STUB_VISA_PARTIAL);
    put("$NOTELF", testing::TempDir() + "kvx7720-not-a-library.so");
    return s;
}

TEST(LibraryLoadingTest, ConnectLiveLoadsAndBindsTheNamedLibraries) {
    // A file that is there but is no library.
    const std::string notElf = testing::TempDir() + "kvx7720-not-a-library.so";
    FILE* f = std::fopen(notElf.c_str(), "w");
    ASSERT_NE(f, nullptr);
    // The text is 68 bytes long, more than the 64 bytes of a 64-bit ELF header. A shorter file
    // would make the loader complain about its length instead of its header.
    std::fputs("no ELF header here, only text that is long enough to be read as one\n", f);
    std::fclose(f);
    const std::vector<LoadCase> cases = {
        // The search is reached: every function was found and called.
        {"$FULL", "$FULL", "Unable to Find Resources.  Livemode disabled.\n" + GoLiveHint()},
        // Loaded, but a function is missing: the loader has nothing to add.
        {"$PARTIAL", "$FULL", "Unable to Load $PARTIAL.  Livemode disabled."},
        // Not loaded: the loader's own reason follows.
        {"/nonexistent/libvisa.so", "$FULL",
         "Unable to Load /nonexistent/libvisa.so.  Livemode disabled.\n"
         "/nonexistent/libvisa.so: cannot open shared object file: No such file or directory"},
        {"$NOTELF", "$FULL",
         "Unable to Load $NOTELF.  Livemode disabled.\n$NOTELF: invalid ELF header"},
        {"$FULL", "/nonexistent/libkvx7720.so",
         "Unable to load /nonexistent/libkvx7720.so.  Livemode disabled.\n"
         "/nonexistent/libkvx7720.so: cannot open shared object file: No such file or directory"},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(Expand(c.visa) + " " + Expand(c.driver));
        // Both variables must be set before ConnectInstrument runs. The temporary strings may die
        // at the end of these lines because setenv copies the value.
        ScopedVariable visa(kVisaLibraryVariable, Expand(c.visa).c_str());
        ScopedVariable driver(kDriverLibraryVariable, Expand(c.driver).c_str());
        RecordingOperator op;
        SfpApp app{op};
        app.ConnectInstrument();
        EXPECT_THAT(op.messages, ElementsAre(Expand(c.message.c_str())));
        // A failed connection still leaves an instrument object behind, marked as not live, so
        // callers need not expect a null pointer here.
        ASSERT_NE(app.instrument, nullptr);
        EXPECT_EQ(app.instrument->live, 0);
    }
}

// The hint names the LAN resource file that liblanvisa reads.
TEST(LibraryLoadingTest, TheGoLiveHintNamesTheLanResourceFileInUse) {
    const char* const tail = " (or KVX7720_LAN_RESOURCES).";
    const char* const head =
        "To go live, start with -a <VISA resource>, or list the instrument's LAN resources in ";
    // A relative XDG_CONFIG_HOME is ignored in favour of HOME, as the second case shows. With an
    // empty HOME and no XDG path, the hint falls back to a literal "~".
    const struct {
        const char* xdg;
        const char* home;
        std::string file;
    } cases[] = {
        {"/xdg", "/home/op", "/xdg/kvx7720/lanvisa.conf"},
        {"relative", "/home/op", "/home/op/.config/kvx7720/lanvisa.conf"},
        {nullptr, "/home/op", "/home/op/.config/kvx7720/lanvisa.conf"},
        {nullptr, "", "~/.config/kvx7720/lanvisa.conf"},
    };
    for (const auto& c : cases) {
        ScopedVariable xdg("XDG_CONFIG_HOME", c.xdg);
        ScopedVariable home("HOME", c.home);
        EXPECT_EQ(GoLiveHint(), head + c.file + tail) << c.file;
    }
}

} // namespace
