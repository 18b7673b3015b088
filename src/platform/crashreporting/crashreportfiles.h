#pragma once

// How report files are named, shared by the signal handler that writes them and the uploader
// that sends them: "crash-<seconds since the epoch>-<process id>.txt". A report is written
// under its name plus the partial suffix and renamed when complete, so a report still being
// written by another instance is never sent.
namespace morvane::crashreportfiles {

inline constexpr char prefix[] = "crash-";
inline constexpr char suffix[] = ".txt";
inline constexpr char partialSuffix[] = ".partial";
inline constexpr char nameFilter[] = "crash-*.txt";

} // namespace morvane::crashreportfiles
