// What every fuzzing harness shares: a scratch directory of its own, the
// files of one input, a way back from a process end in the code under test,
// and the report of a broken promise.
//
// Each harness defines LLVMFuzzerTestOneInput.  Built with libFuzzer it is
// a fuzzer; built with replay_main.cc it is a program that feeds it the
// files and directories named on its command line (the corpus replay of the
// normal test run).
#ifndef MORVELT_FUZZ_HARNESS_H_
#define MORVELT_FUZZ_HARNESS_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// Thrown by the exit hook in place of ending the process.
struct ProcessEnd {
  int code;
};

// Enters this process's scratch directory (made on first use under the
// system's temporary directory and removed with everything in it when the
// process ends normally) and empties it.  Also installs the exit hook.
void EnterScratch();

// Runs `body`; a RunError or ExitProcess inside it unwinds back here and
// gives its exit code, otherwise -1.  The run log and the configuration of
// the run are closed afterwards, as a process end would leave them.
int Guarded(const std::function<void()>& body);

// The input split at every occurrence of kSeparator into at most `parts`
// pieces (the last piece keeps any further separators); missing pieces are
// empty.
inline constexpr std::string_view kSeparator = "\n=@=\n";
std::vector<std::string> SplitInput(const std::uint8_t* data, std::size_t size, std::size_t parts);

void WriteFile(const std::string& path, std::string_view bytes);
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);
// The names of the files in `dir` (not sorted).
std::vector<std::string> ListDir(const std::string& dir);

// A broken promise of the code under test: the harness's name and what
// broke go to standard error and the process aborts, which libFuzzer
// records as a crash with its input and the replay as a failed test.
[[noreturn]] void Finding(std::string_view harness, std::string_view what);
inline void Require(bool ok, std::string_view harness, std::string_view what) {
  if (!ok) Finding(harness, what);
}

// The robot's own language file of the build, loaded once, so that the
// commands' log lines are real.
void LoadRobotLanguage();

}  // namespace fuzz

#endif  // MORVELT_FUZZ_HARNESS_H_
