// SPDX-License-Identifier: GPL-3.0-or-later
// Runs a Windows program with the low 4 GiB of its address space taken
// before its first instruction, so that its heaps, stacks and DLLs lie above
// 4 GiB, as on 64-bit Windows with high-entropy ASLR; Wine would keep them
// low, where a pointer cut to 32 bits still works.
//
// Usage: reserve-low-memory PROGRAM [ARGUMENT...]
// Starts PROGRAM suspended, with KD_LOW_4GIB_RESERVED=1 in its environment,
// reserves every free region of it below 4 GiB, lets it run and exits with
// its exit code; 125 when it cannot be started or prepared.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

constexpr std::uintptr_t kLimit = std::uintptr_t{1} << 32;

// Our own command line without our own name: the program's command line.
std::wstring ProgramCommandLine() {
  const wchar_t* line = GetCommandLineW();
  if (*line == L'"') {
    ++line;
    while (*line && *line != L'"') ++line;
    if (*line) ++line;
  } else {
    while (*line && *line != L' ' && *line != L'\t') ++line;
  }
  while (*line == L' ' || *line == L'\t') ++line;
  return line;
}

// Reserves, in process, every free region that begins below 4 GiB, as far
// as 4 GiB. Returns the bytes reserved.
std::uintptr_t ReserveLowFreeRegions(HANDLE process) {
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  const std::uintptr_t granularity = system.dwAllocationGranularity;
  std::uintptr_t reserved = 0;
  for (std::uintptr_t at = granularity; at < kLimit;) {
    MEMORY_BASIC_INFORMATION region;
    if (VirtualQueryEx(process, reinterpret_cast<void*>(at), &region, sizeof region) == 0) break;
    const auto base = reinterpret_cast<std::uintptr_t>(region.BaseAddress);
    const std::uintptr_t end = base + region.RegionSize;
    if (region.State == MEM_FREE) {
      const std::uintptr_t start = (base + granularity - 1) / granularity * granularity;
      const std::uintptr_t stop = end < kLimit ? end : kLimit;
      if (start < stop && VirtualAllocEx(process, reinterpret_cast<void*>(start), stop - start, MEM_RESERVE,
                                         PAGE_NOACCESS))
        reserved += stop - start;
    }
    at = end;
  }
  return reserved;
}

}  // namespace

int wmain() {
  std::wstring command = ProgramCommandLine();
  if (command.empty()) {
    std::fprintf(stderr, "usage: reserve-low-memory PROGRAM [ARGUMENT...]\n");
    return 125;
  }
  SetEnvironmentVariableW(L"KD_LOW_4GIB_RESERVED", L"1");
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr, nullptr,
                      &startup, &process)) {
    std::fprintf(stderr, "reserve-low-memory: cannot start %ls: error %lu\n", command.c_str(), GetLastError());
    return 125;
  }
  if (ReserveLowFreeRegions(process.hProcess) == 0) {
    std::fprintf(stderr, "reserve-low-memory: nothing below 4 GiB could be reserved\n");
    TerminateProcess(process.hProcess, 125);
    return 125;
  }
  ResumeThread(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 125;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}
