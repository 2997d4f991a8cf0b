/*
 * Turns a checked undo plan into text and changes nothing itself. preview_undo hands run_undo a
 * place for the text and returns that text with the exit status. undo_plan_text joins the parts in
 * a fixed order, and the helpers each turn one part of the plan into lines, or into nothing where
 * it asks for no step. Only the byte lines touch the disk, reading through handles the plan
 * already holds, so those must still be open.
 */
#include "undo/undo_preview.h"

#include "services/channels.h"
#include "services/file_steps.h"
#include "services/shown_text.h"
#include "undo/undo_run.h"

namespace brenthusk {

namespace {

constexpr char hex_digits[] = "0123456789ABCDEF";

// Two hexadecimal digits a byte; "--" for each of `missing` bytes behind them.
std::string hex_text(std::string_view bytes, std::size_t missing = 0) {
  std::string text;
  text.reserve(2 * (bytes.size() + missing));
  for (const char byte : bytes) {
    // Where char is signed, a byte such as 0xE9 would be negative and index before the table; as
    // 233 it gives 14 and 9, so "E9".
    const auto value = static_cast<unsigned char>(byte);
    text += hex_digits[value >> 4];
    text += hex_digits[value & 0x0F];
  }
  text.append(2 * missing, '-');
  return text;
}

std::string bytes_text(std::uint64_t count) {
  return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

// The byte lines of one file: each patch whose old bytes are not all there, as it is now and
// as the undo leaves it.
std::string byte_lines(platform::Platform& system, const FileRestore& restore) {
  std::string lines;
  const JournalFile& file = *restore.file;
  for (const JournalPatch* patch : restore.put_back) {
    // A read that meets the end of the file comes back short: with 4 old bytes at offset 10 of a
    // 12-byte file, 2 are read and the other 2 show as "----". There is no look at `present` here,
    // so a restore with patches must hold an open file.
    const std::string now = read_or_fail(system, restore.held.opened->handle(), file.entry,
                                         patch->offset, patch->old_bytes.size());
    lines += file.entry + ' ' + std::to_string(patch->offset) + ' ' +
             hex_text(now, patch->old_bytes.size() - now.size()) + ' ' +
             hex_text(patch->old_bytes) + '\n';
  }
  return lines;
}

std::string file_lines(const FileRestore& restore) {
  const JournalFile& file = *restore.file;
  if (!restore.present) return "";
  // A file the run made goes whole, so its length now is told and a cut is never mentioned.
  if (!file.existed) {
    return "removes " + shown_name(file.entry) + ", " + bytes_text(restore.held.state.size) +
           ", which the run made\n";
  }
  if (!restore.cut) return "";
  return "cuts " + shown_name(file.entry) + " back from " +
         std::to_string(restore.held.state.size) + " to " + bytes_text(file.old_length) + '\n';
}

std::string report_and_list_lines(const RunRecord& run, const SavedList& list, const UndoPlan& plan,
                                  const UndoIntent& intent, const std::string& journal_entry) {
  std::string lines;
  if (plan.report_remove) {
    lines += "removes the report " + shown_name(run.report_entry) + ", " +
             bytes_text(plan.report.state.size) + ", which the run made\n";
  }
  if (plan.report_put_back) {
    lines += "puts back the report " + shown_name(run.report_entry) + " as it was, " +
             bytes_text(run.old_report.size()) + '\n';
  }
  if (plan.work_file) {
    lines += "removes " + shown_name(plan.work_file->entry) + ", which a stopped undo left\n";
  }
  if (plan.list_claimed) {
    lines += "takes away " + shown_name(plan.list_claimed->entry) +
             ", the list an undo of a later run put back\n";
  }
  // The length is the saved list's, for a link too, though put_back_list then makes only the link.
  if (plan.list_put_back) {
    lines += "puts back the list " + shown_name(run.list_entry) + ", " + bytes_text(list.length) +
             (run.list_kind == ListKind::symbolic_link
                  ? ", a link to " + shown_name(run.list_link_target)
                  : std::string()) +
             '\n';
  }
  if (plan.claim_file) {
    lines += "removes " + shown_name(plan.claim_file->entry) +
             ", which a stopped hand-over of the list left\n";
  }
  if (intent.journal_goes) {
    lines +=
        "removes the undo journal " + shown_name(journal_entry) + ", which then holds no run\n";
  } else {
    lines += "takes the run off the undo journal " + shown_name(journal_entry) + '\n';
  }
  return lines;
}

}  // namespace

std::string undo_plan_text(platform::Platform& system, const RunRecord& run, const SavedList& list,
                           const UndoPlan& plan, const UndoIntent& intent, bool finishing,
                           const std::string& journal_entry) {
  std::string text(undo_preview_header);
  // Two passes over the files keep the byte lines together right under the header, ahead of any
  // plain line.
  for (const FileRestore& restore : plan.files) text += byte_lines(system, restore);
  if (finishing) text += "finishes an undo of the last run that was stopped\n";
  for (const FileRestore& restore : plan.files) text += file_lines(restore);
  text += report_and_list_lines(run, list, plan, intent, journal_entry);
  return text;
}

UndoPreview preview_undo(platform::Platform& system) {
  UndoLook look;
  // Where the run ends without filling `look`, its text stays empty and the status alone tells the
  // outcome.
  const int status = run_undo(system, &look);
  return UndoPreview{status, std::move(look.text)};
}

}  // namespace brenthusk
