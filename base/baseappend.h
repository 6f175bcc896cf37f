// MGR's append of one record to the base file, in the appended layout
// (base/recordtext.h), with the base lock held.
#ifndef MORVELT_BASE_BASEAPPEND_H_
#define MORVELT_BASE_BASEAPPEND_H_

#include "base/basereader.h"
#include "text/shortstr.h"

// Appends `record` to the base `fileName` with one write and flushes it to
// disk.  A base that cannot be opened is logged (msgBaseNotOpened) and made
// anew, but only when no file of that name exists: an existing base is
// never emptied.  A base kept in UTF-8 gets the record in UTF-8, its lines
// ended as the base's are.  Trailing Ctrl-Z bytes of the base are written
// over, so that the record is not hidden behind an end-of-text mark.  When
// the file cannot be made, or the write or the flush fails, the file is cut
// back and its end-of-text mark put back (a base made here is removed), so
// no part of the record stays, and the run ends through the run-time error
// report.
void AppendToBase(const ShortStr& fileName, const BirthRecord& record);

#endif  // MORVELT_BASE_BASEAPPEND_H_
