/*
 * Groups the indices of the writes by file with a counting pass, then sorts each group by offset;
 * the writes themselves stay put, and a file's group is read back as a slice.
 */
#include "assign/write_places.h"

#include <algorithm>

namespace brenthusk {

WritesByPlace writes_by_place(std::span<const PlannedWrite> writes, std::size_t files) {
  WritesByPlace places;
  places.file_start.assign(files + 1, 0);
  // Counting one entry up lets the sum below yield starts: counts 2, 2, 1 become 0, 2, 4, 5.
  for (const PlannedWrite& write : writes) ++places.file_start[write.file + 1];
  for (std::size_t file = 0; file < files; ++file) {
    places.file_start[file + 1] += places.file_start[file];
  }
  places.order.resize(writes.size());
  // A copy serves as the fill cursors, since file_start must keep its values.
  std::vector<std::size_t> next(places.file_start.begin(), places.file_start.end() - 1);
  for (std::size_t index = 0; index < writes.size(); ++index) {
    places.order[next[writes[index].file]++] = index;
  }
  for (std::size_t file = 0; file < files; ++file) {
    const auto first = places.order.begin() + static_cast<std::ptrdiff_t>(places.file_start[file]);
    const auto last =
        places.order.begin() + static_cast<std::ptrdiff_t>(places.file_start[file + 1]);
    // Stability keeps the run's order at equal offsets, as the fill above left it.
    std::stable_sort(first, last, [&](std::size_t a, std::size_t b) {
      return writes[a].offset() < writes[b].offset();
    });
  }
  return places;
}

std::span<const std::size_t> file_writes_by_place(const WritePlan& plan, std::size_t file) {
  const WritesByPlace& places = plan.by_place;
  return std::span(places.order)
      .subspan(places.file_start[file], places.file_start[file + 1] - places.file_start[file]);
}

}  // namespace brenthusk
