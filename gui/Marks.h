/*
 * Collects named time stamps in a shared table and appends them to marks.txt in the temp folder as
 * milliseconds since the process was created.
 */
#pragma once
#include <windows.h>
#include <cstdio>
namespace marks {
inline LARGE_INTEGER q[256]; inline const char* n[256]; inline int count = 0;
// Keeps just the pointer, so the name must stay alive until Dump; marks beyond the 256th are
// dropped.
inline void Mark(const char* name) { if (count < 256) { QueryPerformanceCounter(&q[count]); n[count++] = name; } }
inline void Dump() {
  LARGE_INTEGER f; QueryPerformanceFrequency(&f);
  FILETIME c, e, k, u, now; GetProcessTimes(GetCurrentProcess(), &c, &e, &k, &u); GetSystemTimePreciseAsFileTime(&now);
  LARGE_INTEGER qn; QueryPerformanceCounter(&qn);
  ULARGE_INTEGER a{{c.dwLowDateTime, c.dwHighDateTime}}, b{{now.dwLowDateTime, now.dwHighDateTime}};
  double sinceCreate = (b.QuadPart - a.QuadPart) / 10000.0; // ms from process creation to now
  double nowMs = qn.QuadPart * 1000.0 / f.QuadPart;
  char path[MAX_PATH]; GetTempPathA(MAX_PATH, path); lstrcatA(path, "marks.txt");
  FILE* out = std::fopen(path, "a"); if (!out) return;
  // The process's age less the mark's age: 500 ms less 200 ms prints 300.00.
  for (int i = 0; i < count; ++i) std::fprintf(out, "%s %.2f\n", n[i], sinceCreate - (nowMs - q[i].QuadPart * 1000.0 / f.QuadPart));
  std::fprintf(out, "--\n"); std::fclose(out);
}
}
