// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/NetworkFileSystems.h"

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <thread>
#include <unistd.h>

namespace testing_support
{
namespace
{

// Gives each test case a folder of its own on a network file system, reached through two mounts
// and directly on the server. sharedFolder takes the three paths from the env file; SetUp makes
// the case's folder on the server and waits until both mounts show it, and TearDown removes it
// there. If the paths cannot be had, the case is skipped, or fails when NETFS_REQUIRED is set.
std::filesystem::path envFile()
{
    const char* dir = std::getenv("NETFS_DIR");
    return std::filesystem::path(dir && *dir ? dir : NETFS_DEFAULT_DIR) / "env";
}

bool required()
{
    // Unset, empty and "0" mean no; any other value, even "false", means yes.
    const char* value = std::getenv("NETFS_REQUIRED");
    return value && *value && std::string(value) != "0";
}

const char* variablePrefix(NetworkFileSystem fs)
{
    return fs == NetworkFileSystem::Smbnetfs ? "NETFS_SMB" : "NETFS_SSHFS";
}

// Whether path answers within a few seconds: a new folder may take a moment to show on a mount.
bool seen(const std::filesystem::path& path)
{
    // Fifty tries 100 ms apart, about five seconds; the error_code overload makes a failing mount
    // count as not yet there instead of throwing.
    for (int i = 0; i < 50; ++i) {
        std::error_code error;
        if (std::filesystem::is_directory(path, error))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

} // namespace

bool sharedFolder(NetworkFileSystem fs, SharedFolder& folder, std::string& whyNot)
{
    const auto file = envFile();
    std::ifstream in(file);
    if (!in) {
        whyNot = "the network file systems are not up (no " + file.string() +
                 "; tests/netfs/netfs-up brings them up, as root)";
        return false;
    }
    std::map<std::string, std::string> values;
    for (std::string line; std::getline(in, line);) {
        // Split at the first equals sign, so a value may hold more of them; a repeated name keeps
        // its last value.
        const auto equals = line.find('=');
        if (equals != std::string::npos)
            values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    const std::string prefix = variablePrefix(fs);
    const std::string names[] = {prefix + "_A", prefix + "_B", prefix + "_SERVER_DIR"};
    for (const auto& name : names) {
        // operator[] adds an empty entry for an absent name, so absent and empty are refused
        // alike.
        if (values[name].empty()) {
            whyNot = file.string() + " names no " + name;
            return false;
        }
    }
    folder = {values[names[0]], values[names[1]], values[names[2]]};
    return true;
}

std::vector<NetworkFileSystem> networkFileSystems()
{
    return {NetworkFileSystem::Smbnetfs, NetworkFileSystem::Sshfs};
}

std::string networkFileSystemName(const ::testing::TestParamInfo<NetworkFileSystem>& info)
{
    return info.param == NetworkFileSystem::Smbnetfs ? "smbnetfs" : "sshfs";
}

void NetworkFolderTest::SetUp()
{
    SharedFolder top;
    std::string whyNot;
    // Both macros below return from SetUp, leaving here_ empty, which TearDown checks.
    if (!sharedFolder(GetParam(), top, whyNot)) {
        if (required())
            GTEST_FAIL() << whyNot << ", and NETFS_REQUIRED says they must be";
        GTEST_SKIP() << whyNot;
    }
    // A name of this case's own: cases run at once, from several test programs.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    // The slashes in a parameterised test's name become underscores, so that it stays a single
    // folder.
    for (auto& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-')
            c = '_';
    }
    name += "." + std::to_string(getpid());
    here_ = {top.pcA / name, top.pcB / name, top.server / name};
    std::error_code error;
    // Clears what an earlier run with the same process number may have left.
    std::filesystem::remove_all(here_.server, error);
    std::filesystem::create_directories(here_.server, error);
    ASSERT_FALSE(error) << here_.server << ": " << error.message();
    std::filesystem::permissions(here_.server, std::filesystem::perms::all, error);
    ASSERT_TRUE(seen(here_.pcA)) << here_.pcA << " does not show the folder made on the server";
    ASSERT_TRUE(seen(here_.pcB)) << here_.pcB << " does not show the folder made on the server";
}

void NetworkFolderTest::TearDown()
{
    if (here_.server.empty())
        return;
    std::error_code error;
    std::filesystem::remove_all(here_.server, error);
}

} // namespace testing_support
