#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
// A folder every user may enter (the test's own root is closed to others), removed at the end.
class OpenFolder
{
  public:
    OpenFolder()
    {
        std::string pattern = "/tmp/vormatik-privilege-XXXXXX";
        if (mkdtemp(pattern.data()))
        {
            m_path = pattern;
            fs::permissions(m_path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
        }
    }
    ~OpenFolder()
    {
        std::error_code ec;
        if (!m_path.empty())
            fs::remove_all(m_path, ec);
    }
    OpenFolder(const OpenFolder &) = delete;
    OpenFolder &operator=(const OpenFolder &) = delete;
    const std::string &Path() const { return m_path; }

  private:
    std::string m_path;
};

std::string OutputOf(const std::string &command)
{
    std::string out;
    if (FILE *pipe = popen(command.c_str(), "r"))
    {
        char buffer[512];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, got);
        pclose(pipe);
    }
    return out;
}
} // namespace

// Another user who can set the environment of a privileged copy of the program (one given a file
// capability, or made set-user-ID) must not choose the library it loads nor the trees it reads.
TEST(PrivilegedOverrides, AProcessWithRaisedPrivilegesHonoursNone)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "making set-user-ID and capability-raised copies needs root";
    if (OutputOf("command -v setpriv && command -v setcap").find("setcap") == std::string::npos)
        GTEST_SKIP() << "setpriv and setcap (util-linux, libcap2-bin) are needed";
    OpenFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    const std::string dir = folder.Path();
    // The library lies apart from the copies, so that their own folder offers none.
    fs::create_directories(dir + "/lib");
    fs::copy_file(ULVEX_LIBRARY_PATH, dir + "/lib/libulvex.so");
    const std::string library = dir + "/lib/libulvex.so";

    const struct
    {
        const char *name;
        const char *raise; // shell command run on the copy, "" for none
        bool privileged;
    } cases[] = {
        {"plain", "", false},
        {"setuid", "chmod 4755", true},
        {"capability", "setcap cap_sys_rawio+ep", true},
    };
    for (const auto &c : cases)
    {
        const std::string copy = dir + "/" + c.name;
        fs::copy_file(VX_OVERRIDE_PROBE_PATH, copy);
        fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
        if (*c.raise)
        {
            ASSERT_EQ(std::system((std::string(c.raise) + " '" + copy + "'").c_str()), 0) << c.name;
        }
        const std::string output =
            OutputOf("env VORMATIK_SYSFS_ROOT='" + dir + "/sys' VORMATIK_DEV_ROOT='" + dir +
                     "/dev' VORMATIK_PROC_ROOT='" + dir + "/proc' VORMATIK_REGISTRY_DIR='" + dir +
                     "/registry' VORMATIK_ULVEX_LIBRARY='" + library +
                     "' ASAN_OPTIONS=detect_leaks=0 setpriv --reuid=65534 --regid=65534 --clear-groups '" +
                     copy + "' '" + library + "'");
        const std::string expected =
            c.privileged ? "sysfs=/sys\ndev=/dev\nproc=/proc\n"
                         : "sysfs=" + dir + "/sys\ndev=" + dir + "/dev\nproc=" + dir + "/proc\n";
        EXPECT_EQ(output.substr(0, output.find("registry=")), expected) << c.name << ":\n" << output;
        EXPECT_EQ(output.find("registry=" + dir + "/registry\n") == std::string::npos, c.privileged)
            << c.name << ":\n"
            << output;
        EXPECT_NE(output.find(c.privileged ? "library=absent\n" : "library=loaded\n"), std::string::npos)
            << c.name << ":\n"
            << output;
    }
}
