/*
 * Helpers for files and paths that wrap the platform layer. Erasing and copying report any failure
 * through platform::RunError, with the system's error number, a verb and the name. The name
 * helpers only cut strings and never touch the disk.
 */
#include "text/files.h"

#include <memory>

#include "platform/clock.h"
#include "platform/file.h"
#include "platform/process.h"

bool FileExists(std::string_view name) {
  // An empty name is false before the platform is asked.
  return !name.empty() && platform::PathExists(name);
}

void EraseFile(std::string_view name) {
  int err = 0;
  if (!platform::RemoveFile(name, &err)) platform::RunError(err, "deleting", name);
}

void CopyFileTo(std::string_view source, std::string_view target) {
  platform::File in, out;
  if (!in.Open(source, platform::Access::Read, platform::Disposition::OpenExisting))
    platform::RunError(in.Error(), "opening", source);
  if (!out.Open(target, platform::Access::Write, platform::Disposition::CreateAlways))
    platform::RunError(out.Error(), "creating", target);
  // The copy goes through an 8192-byte heap block, so a file of any size needs only that much
  // memory.
  constexpr std::size_t kBlock = 8192;
  std::unique_ptr<char[]> buf(new char[kBlock]);
  for (;;) {
    long n = in.Read(buf.get(), kBlock);
    // A negative count is a read failure, and zero is the end of the source.
    if (n < 0) platform::RunError(in.Error(), "reading", source);
    if (n == 0) break;
    if (!out.Write(buf.get(), static_cast<std::size_t>(n))) platform::RunError(out.Error(), "writing", target);
  }
  in.Close();
  // Only the target's close is checked, and its failure is reported like a write failure.
  if (!out.Close()) platform::RunError(out.Error(), "closing", target);
}

void TouchFile(std::string_view name) {
  if (name.empty()) return;
  platform::File f;
  if (f.Open(name, platform::Access::Write, platform::Disposition::CreateAlways)) f.Close();
}

ShortStr CurrentDir() { return ShortStr(platform::CurrentDirectory()); }

ShortStr JustFileName(std::string_view path) {
  size_t cut = 0;
  for (size_t i = 0; i < path.size(); ++i)
    if (platform::IsSeparator(path[i]) || path[i] == ':') cut = i + 1;
  std::string_view name = path.substr(cut);
  if (name.size() > 64) name = name.substr(0, 64);
  return ShortStr(name);
}

ShortStr NameWithoutExt(std::string_view path) {
  ShortStr name = JustFileName(path);
  size_t dot = name.view().rfind('.');
  // rfind takes the last dot, so "a.b.c" gives "a.b". No dot ("PEOPLE") or a leading dot (".LST")
  // gives an empty name.
  if (dot == std::string_view::npos || dot == 0) return ShortStr();
  return ShortStr(name.view().substr(0, dot));
}

void Pause(unsigned milliseconds) { platform::SleepMs(milliseconds); }
