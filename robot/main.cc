// MORVELT: the birthday robot.  One command per run, then exit.
#include <vector>

#include "frame/log.h"
#include "frame/runerror.h"
#include "msgbase/msgstream.h"
#include "robot/application.h"
#include "text/shortstr.h"

int main(int argc, char** argv) {
  // Before anything else, so that every run-time failure is reported.
  InstallErrorHandler();
  // The message areas read and write through the standard streams.
  InstallMsgStreams();
  std::vector<ShortStr> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  int code = 0;
  {
    Application app(args);
    code = app.Run();
  }
  EmptyLine();
  return code;
}
