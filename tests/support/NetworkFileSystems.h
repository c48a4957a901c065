// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The network file systems a class folder lies on in a classroom, as two pupils' PCs see it:
// a Samba share through smbnetfs and an SSH server's folder through sshfs, each mounted twice,
// with each mount's own caches (tests/netfs/netfs-up brings them up; CTest's fixture netfs does
// that for every test declared with add_project_test(... NETFS ...)).
//
// A test on them is parameterised over the file systems and derives from NetworkFolderTest:
//
//   class MyTest : public testing_support::NetworkFolderTest {};
//   TEST_P(MyTest, SomethingSeenByTheOtherPc) { ... pcA() / "x" ... pcB() / "x" ... server() ... }
//   INSTANTIATE_TEST_SUITE_P(, MyTest, ::testing::ValuesIn(testing_support::networkFileSystems()),
//                            testing_support::networkFileSystemName);
//
// Each case gets a folder of its own, made afresh on the server and removed after it. Where the
// file systems are not up the case is skipped with the reason; with NETFS_REQUIRED set (CI, where
// they must run) it fails instead.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace testing_support
{

enum class NetworkFileSystem {
    Smbnetfs,
    Sshfs,
};

// One shared folder as PC A, PC B and the server itself see it.
struct SharedFolder {
    std::filesystem::path pcA;
    std::filesystem::path pcB;
    std::filesystem::path server;
};

// Reads the harness's env file ($NETFS_DIR/env, else the build's own): true and the folder of fs
// when it is up, else false and why not in whyNot.
bool sharedFolder(NetworkFileSystem fs, SharedFolder& folder, std::string& whyNot);

// Every network file system, for INSTANTIATE_TEST_SUITE_P, and the cases' names.
std::vector<NetworkFileSystem> networkFileSystems();
std::string networkFileSystemName(const ::testing::TestParamInfo<NetworkFileSystem>& info);

class NetworkFolderTest : public ::testing::TestWithParam<NetworkFileSystem>
{
protected:
    void SetUp() override;
    void TearDown() override;

    // This case's own folder as PC A, PC B and the server see it.
    const std::filesystem::path& pcA() const { return here_.pcA; }
    const std::filesystem::path& pcB() const { return here_.pcB; }
    const std::filesystem::path& server() const { return here_.server; }

private:
    SharedFolder here_;
};

} // namespace testing_support
