// The test programs that reach the message areas start as the programs do:
// the standard streams installed once, before the first test.
#include <gtest/gtest.h>

#include "msgbase/msgstream.h"

namespace {

class MsgStreamsEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { InstallMsgStreams(); }
};

[[maybe_unused]] const ::testing::Environment* const kMsgStreams =
    ::testing::AddGlobalTestEnvironment(new MsgStreamsEnvironment);

}  // namespace
