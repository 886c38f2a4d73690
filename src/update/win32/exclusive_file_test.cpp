// The Win32 side of the update's disk steps: the staged file cannot be written, renamed or deleted by
// anyone else while it waits for its move, it is moved and removed through its own handle, and the
// test programs made for the updater's tests are read by Windows' version API as by ours.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/fs.h"
#include "base/utf.h"
#include "update/exclusive_file.h"
#include "update/install.h"
#include "update/tests/fakes.h"
#include "update/tests/program_image.h"
#include "update/version_resource.h"

namespace vantrel::update {
namespace {

// Whether another handle may open `path` with `access` (sharing everything itself).
DWORD OpenError(const std::string& path, DWORD access) {
  HANDLE h =
      ::CreateFileW(base::Wide(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    return ::GetLastError();
  }
  ::CloseHandle(h);
  return ERROR_SUCCESS;
}

TEST(UpdaterWin32, StagedFileIsKeptFromOtherWritersUntilItsMove) {
  fakes::TempDir dir;
  const std::string verified = testing::ProgramWithVersion("0.3.0", 30000);
  const std::string exe = dir.file("Vantrel.exe");
  auto staged = StagedFile::Write(dir.str(), verified);
  ASSERT_TRUE(staged.ok()) << staged.error().message();
  const std::string path = staged->path();

  EXPECT_EQ(OpenError(path, GENERIC_READ), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(OpenError(path, GENERIC_WRITE), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(OpenError(path, DELETE), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(base::WriteFile(path, "changed").ok());
  EXPECT_FALSE(base::Rename(path, dir.file("elsewhere.tmp")).ok());
  EXPECT_FALSE(base::RemoveFile(path).ok());

  ASSERT_TRUE(staged->MoveTo(exe).ok());
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"Vantrel.exe"});
  EXPECT_EQ(*base::ReadFile(exe), verified);
}

TEST(UpdaterWin32, ExclusiveFileMovesAndRemovesThroughItsHandle) {
  fakes::TempDir dir;
  auto f = ExclusiveFile::CreateNew(dir.file("a.tmp"));
  ASSERT_TRUE(f.ok()) << f.error().message();
  ASSERT_TRUE(f->Write("bytes").ok());
  // The new name must be free: the program file is moved aside before its successor takes its name.
  ASSERT_TRUE(base::WriteFile(dir.file("taken"), "x").ok());
  EXPECT_FALSE(f->MoveTo(dir.file("taken")).ok());
  ASSERT_TRUE(f->MoveTo(dir.file("b.exe")).ok()) << dir.str();
  EXPECT_EQ(*f->ReadAll(), "bytes");
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"b.exe", "taken"}));
  ASSERT_TRUE(f->Remove().ok());
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"taken"});

  bool exists = false;
  EXPECT_FALSE(ExclusiveFile::CreateNew(dir.file("taken"), &exists).ok());
  EXPECT_TRUE(exists);
}

// The images the updater's tests are made of are programs in Windows' eyes too.
TEST(UpdaterWin32, VersionApiReadsTheTestProgramsAlike) {
  fakes::TempDir dir;
  const std::string path = dir.file("Vantrel.exe");
  ASSERT_TRUE(base::WriteFile(path, testing::ProgramWithVersion("1.2.3-rc.4", 30000)).ok());
  const std::wstring wide = base::Wide(path);
  DWORD ignored = 0;
  const DWORD size = ::GetFileVersionInfoSizeW(wide.c_str(), &ignored);
  ASSERT_GT(size, 0u) << ::GetLastError();
  std::vector<unsigned char> block(size);
  ASSERT_TRUE(::GetFileVersionInfoW(wide.c_str(), 0, size, block.data()));
  wchar_t* value = nullptr;
  UINT len = 0;
  ASSERT_TRUE(::VerQueryValueW(block.data(), L"\\StringFileInfo\\040904b0\\ProductVersion",
                               reinterpret_cast<void**>(&value), &len));
  EXPECT_EQ(base::Narrow(std::wstring(value)), "1.2.3-rc.4");
  EXPECT_EQ(*ProductVersionOf(*base::ReadFile(path)), "1.2.3-rc.4");
}

}  // namespace
}  // namespace vantrel::update
