// brenthusk --undo --preview: what --undo would do, found by the undo's own look (undo_run.h)
// and shown on standard output instead of done. No lock is taken and nothing is written; the
// files are opened as the undo opens them, to read. Scripts read the byte lines, so their form
// is fixed (and documented in the manual page):
//   file offset now after
// one line per place the undo writes back, with the file as the directory stores it, the
// 0-based offset in decimal, and the bytes in upper-case hexadecimal, two digits a byte, "--"
// for a byte the file does not hold. Plain lines follow: files removed or cut back with their
// lengths, the report and the list put back, and what becomes of the journal. Where --undo
// would refuse, or find nothing to undo, the preview says what it would say, on standard
// error, with its exit status.
#pragma once

#include <string>
#include <string_view>

#include "journal/journal_records.h"
#include "platform/platform.h"
#include "undo/undo_check.h"

namespace brenthusk {

inline constexpr std::string_view undo_preview_header = "file offset now after\n";

// Where the undo's look stops, for a preview: the lines it would have shown instead.
struct UndoLook {
  std::string text;
};

// The lines of the plan the look made for `run`, whose list the journal keeps as `list`, the
// undo of which `intent` records (`finishing` when an undo of it was stopped). Reads the bytes
// now at each place written back through the plan's handles.
std::string undo_plan_text(platform::Platform& system, const RunRecord& run, const SavedList& list,
                           const UndoPlan& plan, const UndoIntent& intent, bool finishing,
                           const std::string& journal_entry);

struct UndoPreview {
  int status = 0;    // as --undo would end, or a failure's number
  std::string text;  // for standard output; "" when --undo would change nothing
};

UndoPreview preview_undo(platform::Platform& system);

}  // namespace brenthusk
