// StoreUndo: what one store changes in an area's files, so that a store
// that fails part way (a full disk, a write error) can put the files back as
// they were before it began.
//
// A store names the streams it is going to change (Begin), then makes every
// change through Write and Truncate, which remember the bytes they replace
// and each file's size at the start.  Every write is checked; after the
// first failure nothing more is written and Failed() tells so.  Undo puts
// the remembered bytes back, latest first, and cuts every file to the size
// it had at Begin.
#ifndef MORVELT_MSGBASE_STOREUNDO_H_
#define MORVELT_MSGBASE_STOREUNDO_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <tuple>
#include <vector>

#include "msgbase/msgstream.h"

class StoreUndo {
 public:
  // Starts a store over these streams (null entries are passed over):
  // clears their Status and remembers their sizes.
  void Begin(std::initializer_list<MsgStream*> files);

  // Writes n bytes at pos of s (one of the streams of Begin), first saving
  // the bytes of the file they replace.  False, with nothing written, when
  // an earlier step failed or the old bytes cannot be read; false when the
  // write fails.
  bool Write(MsgStream& s, std::int64_t pos, const void* buf, std::size_t n);
  // Ends s at `size`, saving the bytes cut off.
  bool Truncate(MsgStream& s, std::int64_t size);
  // Flushes every stream of Begin; false when one fails.
  bool Flush();

  bool Failed() const { return failed_; }

  // Puts the files back as they were at Begin.  False when that failed too
  // (the files may then be damaged; the caller reports it).
  bool Undo();

 private:
  struct File {
    MsgStream* stream;
    std::int64_t size;  // at Begin
  };
  struct Saved {
    MsgStream* stream;
    std::int64_t pos;
    std::string bytes;
  };
  File* Find(MsgStream& s);
  bool Fail();

  std::vector<File> files_;
  std::vector<Saved> saved_;
  bool failed_ = false;
};

// One store of an area from its start to its end.  An area names once the
// members a store may change in memory (as std::tie of them); the
// transaction keeps their values from its start and begins `undo` over the
// area's files.  The store then makes its changes through `undo`, and End
// either keeps them or, when any step failed, puts the files and those
// members back as they were at the start.
class StoreTransaction {
 public:
  template <typename... T>
  StoreTransaction(StoreUndo& undo, std::initializer_list<MsgStream*> files,
                   std::tuple<T&...> state)
      : undo_(undo),
        restore_([state, saved = std::tuple<T...>(state)]() mutable { state = saved; }) {
    undo_.Begin(files);
  }

  // True when `ok` (the store did all its steps) and every file flushed;
  // otherwise the files and the members are put back, and false.
  bool End(bool ok) {
    if (ok && undo_.Flush()) return true;
    undo_.Undo();
    restore_();
    return false;
  }

 private:
  StoreUndo& undo_;
  std::function<void()> restore_;
};

// Reads n bytes at pos of s, in pieces the stream can take; false when not
// all of them could be read.
bool ReadStreamAt(MsgStream& s, std::int64_t pos, void* buf, std::size_t n);
// Writes n bytes at pos of s; false when a piece failed.
bool WriteStreamAt(MsgStream& s, std::int64_t pos, const void* buf, std::size_t n);

#endif  // MORVELT_MSGBASE_STOREUNDO_H_
