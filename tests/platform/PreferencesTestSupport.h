#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/RunLoop.h"
#include "platform/sim/PreferenceStore.h"

namespace mac::test {

// A fresh simulated home whose preferences folder the store uses and watches; broken-file
// reports are collected instead of printed.
class PreferencesFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/corvalen-prefs-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        home = pattern;
        folder = home / "Library" / "Preferences";
        RunLoop::resetMain(std::make_unique<VirtualClock>());
        sim::setPreferencesReporter([this](const std::string& line) { reports.push_back(line); });
        sim::setPreferencesFolder(folder);
    }
    void TearDown() override {
        sim::flushPreferences();
        sim::setPreferencesReporter(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(home, ec);
    }

    // The bytes of a file, once every preference write of this process is on disk.
    std::string fileBytes(const std::filesystem::path& path) {
        sim::flushPreferences();
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }

    struct ToolResult {
        int exitCode = -1;
        std::string out, err;
    };
    // Runs the defaults stand-in on this home folder.
    ToolResult defaults(const std::vector<std::string>& args) {
        // The tool reads the files: what this process wrote must be there.
        sim::flushPreferences();
        std::filesystem::path out = home / "tool.out", err = home / "tool.err";
        pid_t pid = ::fork();
        if (pid == 0) {
            ::setenv("CORVALEN_HOME", home.c_str(), 1);
            int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(o, 1);
            ::dup2(e, 2);
            std::string tool = std::string(CORVALEN_TOOLS_DIR) + "/defaults";
            std::vector<char*> argv{tool.data()};
            std::vector<std::string> copies(args);
            for (auto& a : copies)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(tool.c_str(), argv.data());
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        ToolResult r;
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = fileBytes(out);
        r.err = fileBytes(err);
        return r;
    }

    std::filesystem::path home, folder;
    std::vector<std::string> reports;
};

}  // namespace mac::test
