// skarvold.exe on the sample folder: it starts, draws frames in its window and ends
// with code 0 when the window is closed, as a user closes it.
#if defined(_WIN32)
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "fixtures/fixtures.h"
#include "support/support.h"

namespace fs = std::filesystem;

namespace {

// Runs the program as a child process and watches it from outside, with its settings, log, output
// and frame hashes all in one temporary folder. The environment is set before the launch because
// the child takes its copy then. Progress is read as the line count of the hash file, and the
// close request is posted by an EnumWindows callback until the process ends.
std::wstring Wide(const fs::path& path) { return path.wstring(); }

// Returning TRUE keeps the enumeration going, so each visible top-level window of the process gets
// the message. Posting only queues it, so a busy program cannot block the test.
BOOL CALLBACK CloseWindowsOf(HWND window, LPARAM processId) {
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner == static_cast<DWORD>(processId) && IsWindowVisible(window)) PostMessageW(window, WM_CLOSE, 0, 0);
  return TRUE;
}

// Counts newlines, so a last line still being written is left out.
size_t Lines(const fs::path& file) {
  const std::string text = testsupport::ReadText(file);
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace

TEST(ProgramWindow, StartsOnTheSampleFolderAndQuitsWhenClosed) {
  testsupport::TempDir dir;
  fixtures::WriteSampleGameDir(dir / "game");
  const fs::path user = dir / "user";
  const fs::path hashes = dir / "hashes.txt";
  // OpenGL: SDL_GPU through wine's Vulkan on lavapipe is not steady enough to judge by.
  fs::create_directories(user);
  fixtures::WriteFile(user / "skarvold.ini", fixtures::FromString("[video]\ngraphics_api = opengl\n"));
  testsupport::ScopedEnv data("SKARVOLD_DATA", testsupport::PathUtf8(dir / "game"));
  testsupport::ScopedEnv audio("SDL_AUDIO_DRIVER", "dummy");
  testsupport::ScopedEnv hash("SKARVOLD_FRAME_HASH", testsupport::PathUtf8(hashes));

  // The TRUE makes the handle inheritable; without it the child could not use it as its standard
  // output.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE out = CreateFileW(Wide(dir / "out.txt").c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(out, INVALID_HANDLE_VALUE);
  const std::wstring program = testsupport::Utf8Path(testsupport::BinPath("skarvold")).wstring();
  // CreateProcessW may write into its command line, hence a mutable string; the quotes keep paths
  // with spaces whole.
  std::wstring line = L"\"" + program + L"\" --user-dir \"" + Wide(user) + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = out;
  si.hStdError = out;
  PROCESS_INFORMATION pi{};
  const BOOL started = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
  CloseHandle(out);
  ASSERT_TRUE(started) << "error " << GetLastError();
  CloseHandle(pi.hThread);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  bool exitedEarly = false;
  while (Lines(hashes) < 5 && std::chrono::steady_clock::now() < deadline) {
    // The wait doubles as the poll's 100 ms pause.
    if (WaitForSingleObject(pi.hProcess, 100) == WAIT_OBJECT_0) {
      exitedEarly = true;
      break;
    }
  }
  EXPECT_FALSE(exitedEarly) << testsupport::ReadText(dir / "out.txt");
  EXPECT_GE(Lines(hashes), 5u) << "a hash line per presented frame\n" << testsupport::ReadText(user / "skarvold.log");

  DWORD waited = WAIT_TIMEOUT;
  // Posts again each second for up to 60 rounds; a process that has already exited ends the loop
  // in the first.
  for (int i = 0; i < 60 && waited != WAIT_OBJECT_0; ++i) {
    EnumWindows(CloseWindowsOf, static_cast<LPARAM>(pi.dwProcessId));
    waited = WaitForSingleObject(pi.hProcess, 1000);
  }
  // Ending a hung process lets the endless wait below return.
  if (waited != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 99);
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  EXPECT_EQ(waited, static_cast<DWORD>(WAIT_OBJECT_0)) << "closing the window ends the program";
  EXPECT_EQ(code, 0u) << testsupport::ReadText(dir / "out.txt") << testsupport::ReadText(user / "skarvold.log");
  EXPECT_NE(testsupport::ReadText(user / "skarvold.log").find("gfx: "), std::string::npos);
}
#endif  // _WIN32
