// Reading the birthday base in two parts at once, each part on its own
// thread with its own reader: the records of the second part are the ones
// that follow the first part's in the file, exactly as one reader going
// over the whole file would give them.
//
// What it buys, at 1,000,000 people on two cores with a core to spare
// (medians of alternating runs): ALL 0.74x the time of one reader (0.41 s
// against 0.56 s), SORT by name 0.72x (0.68 s against 0.93 s, its text
// made on one thread either way).  When other work holds both cores it
// buys nothing and costs about 3% more CPU.
#ifndef MORVELT_BASE_BASEPARTS_H_
#define MORVELT_BASE_BASEPARTS_H_

#include <memory>
#include <string_view>
#include <system_error>
#include <thread>

#include "base/basereader.h"
#include "platform/codes.h"
#include "platform/process.h"

// Calls handle(0, reader) on this thread and, when the file is worth
// splitting, handle(1, second_reader) on a second thread at the same time;
// each handler reads its part to its end.  `reader` must be open at the
// start of the file `file_name`; it ends at the end of the first part.
// Gives the number of parts whose records count: 1, or 2 when the second
// part's records follow the first part's (a Ctrl-Z in the first part ends
// the text there, so a second part then does not count).  An input error in
// a part that counts ends the run with run-time error 100, here on the
// calling thread.
template <class Handle>
int ReadBaseInParts(BaseReader& reader, std::string_view file_name, Handle handle) {
  std::unique_ptr<BaseReader> second;
  const std::int64_t split = reader.FindSplit();
  if (split > 0) {
    second = BaseReader::OpenPart(file_name);
    if (second && !(second->SetRange(split, -1) && reader.SetRange(0, split))) {
      second.reset();
      if (!reader.SetRange(0, -1)) platform::RunError(DosError::ReadFault);
    }
  }
  if (!second) {
    handle(0, reader);
    return 1;
  }
  reader.HoldErrors();
  second->HoldErrors();
  std::thread later;
  try {
    later = std::thread([&handle, &second]() { handle(1, *second); });
  } catch (const std::system_error&) {
    // No second thread to be had: the parts are read one after the other.
  }
  handle(0, reader);
  if (later.joinable())
    later.join();
  else
    handle(1, *second);
  const int parts = reader.EndedByCtrlZ() ? 1 : 2;
  if (reader.InputFailed() || (parts == 2 && second->InputFailed())) platform::RunError(DosError::ReadFault);
  return parts;
}

#endif  // MORVELT_BASE_BASEPARTS_H_
