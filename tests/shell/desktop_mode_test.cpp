// The desktop mode without a display: it cannot start, says so on the error stream, and ends
// with 1 without touching the data folder or the log.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "support/porterly_process.h"
#include "support/temp_dir.h"

namespace porterly {
namespace {

// Sets environment variables for one test and puts them back afterwards.
class ScopedEnvironment {
public:
    void set(const char* name, const std::string& value) {
        keep(name);
        setenv(name, value.c_str(), 1);
    }
    void unset(const char* name) {
        keep(name);
        unsetenv(name);
    }
    ~ScopedEnvironment() {
        for (auto& [name, value] : kept_) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
    }

private:
    void keep(const char* name) {
        const char* value = std::getenv(name);
        kept_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> kept_;
};

TEST(DesktopMode, WithoutADisplayItCannotStartAndEndsWithOne) {
    testing::TempDir dir;
    ScopedEnvironment environment;
    environment.unset("DISPLAY");
    environment.unset("WAYLAND_DISPLAY");
    environment.set("XDG_DATA_HOME", (dir / "data").string());
    environment.set("XDG_STATE_HOME", (dir / "state").string());
    // A flag in other letters, or another argument, opens the desktop too.
    for (const char* argument : {"--CATALOG", "--help"}) {
        testing::ProcessRun run = testing::run_porterly_process({argument});
        EXPECT_EQ(run.status, 1) << argument;
        EXPECT_TRUE(run.out.empty());
        EXPECT_NE(run.err.find("Could not start Porterly: "), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("Porterly could not start. Your projects and any running conversion are untouched. Open "
                               "Porterly again; if it keeps failing, reinstall the app."),
                  std::string::npos)
            << run.err;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "data"));
}

}  // namespace
}  // namespace porterly
