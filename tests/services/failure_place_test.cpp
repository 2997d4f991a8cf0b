/*
 * Runs small pieces of work that fail inside nested place markers, and checks which failure, step
 * and record come out. Each table row holds a callable; outcome_of runs it and turns the
 * RunFailure it catches into plain values to compare.
 */
#include "services/failure_place.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <optional>
#include <stdexcept>

#include "support/raised_failure.h"

namespace brenthusk {
namespace {

// What came out of a marked piece of work: its failure and the place it carries.
struct Outcome {
  Failure failure;
  FailurePlace place;
};

// Only a RunFailure is caught, so any other exception leaves the helper and fails the test. Work
// that raises nothing is recorded as a failure, and the empty Outcome lets the caller go on to its
// next row.
Outcome outcome_of(const std::function<void()>& work) {
  try {
    work();
  } catch (const RunFailure& raised) {
    return {raised.failure, raised.place};
  }
  ADD_FAILURE() << "nothing was raised";
  return {};
}

TEST(FailurePlace, EachHalfComesFromTheInnermostCodeThatKnowsIt) {
  const auto fails = [] { fail_run(Failure::disk_full); };
  const struct {
    const char* name;
    std::function<void()> work;
    Failure failure;
    std::optional<std::uint16_t> step;
    std::optional<std::uint16_t> record;
  } cases[] = {
      {"unmarked", fails, Failure::disk_full, std::nullopt, std::nullopt},
      {"inner step over outer step", [&] { at_step(1, [&] { at_step(2, fails); }); },
       Failure::disk_full, 2, std::nullopt},
      {"outer record beside inner step", [&] { at_record(7, [&] { at_step(2, fails); }); },
       Failure::disk_full, 2, 7},
      {"a record 0 known inside stands",
       [&] {
         // Record 0 is a known value, not an absent one, so the outer 9 must not replace it; the
         // step, unknown inside, is filled with 5.
         at_place({5, 9}, [&] { at_record(0, fails); });
       },
       Failure::disk_full, 5, 0},
      {"a place given where it is raised stands",
       [] {
         at_place({5, 9}, [] { throw RunFailure{Failure::disk_full, {}, {3, 4}}; });
       },
       Failure::disk_full, 3, 4},
      {"memory running out",
       [] {
         at_place({4, 2}, [] { throw std::bad_alloc(); });
       },
       Failure::out_of_string_space, 4, 2},
      {"any other exception, then an outer record",
       [] { at_record(8, [] { at_step(6, [] { throw std::runtime_error("fault"); }); }); },
       Failure::internal_error, 6, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = outcome_of(c.work);
    EXPECT_EQ(outcome.failure, c.failure);
    EXPECT_EQ(outcome.place.step, c.step);
    EXPECT_EQ(outcome.place.record, c.record);
  }
}

// Once read through location(), an unknown record and a real record 0 look the same; only the
// optional field tells them apart.
TEST(FailurePlace, AHalfNobodyKnewReadsAsZero) {
  const FailurePlace only_step{0x73, std::nullopt};
  EXPECT_EQ(only_step.location().step, 0x73);
  EXPECT_EQ(only_step.location().record, 0);
}

}  // namespace
}  // namespace brenthusk
