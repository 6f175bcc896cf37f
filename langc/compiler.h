// mvtlng: turns a language source (one message per line) into the binary
// language file the robot loads and into "lang.inc", which names every
// message number.
#ifndef MORVELT_LANGC_COMPILER_H_
#define MORVELT_LANGC_COMPILER_H_

#include <string>
#include <string_view>
#include <vector>

#include "text/shortstr.h"

// A source line that is no message: empty, or starting with ";" or "//".
bool IsCommentLine(std::string_view line);

struct MessageLine {
  ShortStr name;  // blank word 1
  ShortStr text;  // blank words 2 to 101, inner blanks kept
};
MessageLine SplitMessageLine(std::string_view line);

// The "lang.inc" line of message n, without its line end.
std::string ConstantLine(std::string_view name, int n);

// The status of writing the language file, shown after " RC=".
enum WriteStatus : int {
  kWriteOk = 0,
  kWriteIoError = -1,
  kCreateFailed = -2,
  kShortWrite = -4,
};

// Compiles `source` into "lang.inc" and the language file in the current
// directory, writing the console lines.
void CompileSource(std::string_view source);

// The whole program: banner and usage, then one compile for exactly one
// argument.  Returns the exit code.
int RunCompiler(const std::vector<std::string_view>& args);

#endif  // MORVELT_LANGC_COMPILER_H_
