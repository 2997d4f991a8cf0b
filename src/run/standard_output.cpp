/*
 * Makes a single platform write and turns an error from it into a thrown failure, so a normal
 * return means the platform reported none.
 */
#include "run/standard_output.h"

#include <utility>

#include "services/channel_errors.h"
#include "services/run_failure.h"

namespace brenthusk {

void show_on_standard_output(platform::Platform& system, const std::string& text) {
  const platform::TransferResult written = system.write_standard_output(text);
  if (written.error == platform::IoError::none) return;
  FileScene context =
      file_context(system, "standard output", FileStep::writing, written.error, written.count);
  fail_run(write_failure(written.error), std::move(context));
}

}  // namespace brenthusk
