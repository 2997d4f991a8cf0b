/*
 * Checks how a platform refusal is turned into the failure a run reports, for each step in the
 * life of a channel. One table drives the open, create, read, write, close and seek mappings; a
 * smaller one drives those for the directory lock and for flushing. The mappings are called with
 * bare values, so no file or platform object takes part, and a wrong entry shows up here apart
 * from the channel code that uses it. The expected failures are spelled out row by row, so a
 * deliberate change to a mapping needs the same change in its row.
 */
#include "services/channel_errors.h"

#include <gtest/gtest.h>

#include "support/raised_failure.h"

namespace brenthusk {
namespace {

using platform::IoError;

// Each refusal of the platform and the failure it gives in each channel step. An open of an
// existing file and the create behind the open of a missing one differ by mode; a close
// writes out what the system still holds, so it fails as a write does.
struct Refusal {
  IoError error;
  // Reading has no create column beside it, since the test asks for a create's failure in the two
  // writing modes only.
  Failure open_reading;
  Failure open_anew;
  Failure open_update;
  Failure create_anew;
  Failure create_update;
  Failure read;
  // Serves for the close as well: the test compares both mappings with this one column.
  Failure write;
  Failure seek;
};

using enum Failure;

// The columns are filled by position and share one type, so two swapped entries still compile;
// keep to the order given in the first line below. Unqualified names are Failure's, while IoError
// stays qualified because both enums have names such as disk_full. One refusal can give quite
// different failures: disk_full is file_not_found when opening for reading, too_many_files when
// opening anew, and disk_full itself only in a write.
const Refusal refusals[] = {
    // error, then open: reading, anew, update; create: anew, update; read, write, seek
    {IoError::file_missing, file_not_found, file_not_found, file_not_found, too_many_files,
     path_file_access_error, path_file_access_error, path_file_access_error, bad_record_number},
    {IoError::directory_missing, path_not_found, path_not_found, path_not_found, path_not_found,
     path_not_found, path_file_access_error, path_file_access_error, bad_record_number},
    {IoError::access_refused, path_file_access_error, path_file_access_error,
     path_file_access_error, path_file_access_error, path_file_access_error, path_file_access_error,
     path_file_access_error, bad_record_number},
    {IoError::sharing_conflict, permission_denied, permission_denied, permission_denied,
     permission_denied, permission_denied, permission_denied, permission_denied, bad_record_number},
    {IoError::write_protected, permission_denied, permission_denied, permission_denied,
     permission_denied, permission_denied, permission_denied, permission_denied, permission_denied},
    {IoError::directory_full, file_not_found, too_many_files, path_file_access_error,
     too_many_files, too_many_files, path_file_access_error, path_file_access_error,
     bad_record_number},
    {IoError::disk_full, file_not_found, too_many_files, path_file_access_error, too_many_files,
     path_file_access_error, path_file_access_error, disk_full, bad_record_number},
    {IoError::not_ready, disk_not_ready, disk_not_ready, disk_not_ready, disk_not_ready,
     disk_not_ready, disk_not_ready, disk_not_ready, disk_not_ready},
    {IoError::medium_unknown, disk_media_error, disk_media_error, disk_media_error,
     disk_media_error, disk_media_error, disk_media_error, disk_media_error, disk_media_error},
    {IoError::device_unavailable, device_unavailable, device_unavailable, device_unavailable,
     device_unavailable, device_unavailable, device_unavailable, device_unavailable,
     device_unavailable},
    {IoError::write_fault, device_fault, device_fault, device_fault, device_fault, device_fault,
     device_fault, device_fault, device_fault},
    {IoError::device_failure, device_io_error, device_io_error, device_io_error, device_io_error,
     device_io_error, device_io_error, device_io_error, device_io_error},
    {IoError::not_writable, file_not_found, too_many_files, path_file_access_error, too_many_files,
     path_file_access_error, path_file_access_error, path_file_access_error, bad_record_number},
    {IoError::out_of_memory, file_not_found, too_many_files, path_file_access_error, too_many_files,
     path_file_access_error, path_file_access_error, path_file_access_error, bad_record_number},
    {IoError::symbolic_link, path_file_access_error, path_file_access_error, path_file_access_error,
     path_file_access_error, path_file_access_error, path_file_access_error, path_file_access_error,
     bad_record_number},
    {IoError::not_regular_file, device_unavailable, device_unavailable, device_unavailable,
     device_unavailable, device_unavailable, path_file_access_error, path_file_access_error,
     bad_record_number},
    {IoError::listing_refused, path_file_access_error, path_file_access_error,
     path_file_access_error, path_file_access_error, path_file_access_error, path_file_access_error,
     path_file_access_error, bad_record_number},
    {IoError::directory_not_enterable, path_file_access_error, path_file_access_error,
     path_file_access_error, path_file_access_error, path_file_access_error, path_file_access_error,
     path_file_access_error, path_file_access_error},
    // The limit of open files, wherever it is met.
    {IoError::too_many_open, too_many_files, too_many_files, too_many_files, too_many_files,
     too_many_files, too_many_files, too_many_files, too_many_files},
    {IoError::other, file_not_found, too_many_files, path_file_access_error, too_many_files,
     path_file_access_error, path_file_access_error, path_file_access_error, bad_record_number},
};

TEST(ChannelErrors, EachRefusalGivesItsFailureInEachStep) {
  // Only refusals with a row are tried, so a new IoError value goes unchecked until it is given
  // one.
  for (const Refusal& r : refusals) {
    // A scoped enum does not print by itself, so the trace names the row by its number.
    SCOPED_TRACE(static_cast<int>(r.error));
    EXPECT_EQ(open_failure(r.error, ChannelMode::reading), r.open_reading);
    EXPECT_EQ(open_failure(r.error, ChannelMode::writing_anew), r.open_anew);
    EXPECT_EQ(open_failure(r.error, ChannelMode::positioned_update), r.open_update);
    // The create is judged apart from the open: file_missing is file_not_found from an open anew
    // but too_many_files from the create behind it.
    EXPECT_EQ(create_failure(r.error, ChannelMode::writing_anew), r.create_anew);
    EXPECT_EQ(create_failure(r.error, ChannelMode::positioned_update), r.create_update);
    EXPECT_EQ(read_failure(r.error), r.read);
    EXPECT_EQ(write_failure(r.error), r.write);
    // A close owes the same answer as a write, so a full disk met only at the close is still
    // reported as disk_full.
    EXPECT_EQ(close_failure(r.error), r.write);
    EXPECT_EQ(seek_failure(r.error), r.seek);
  }
}

// The directory's lock: held by another run, the list gone with that run, or no lock to be
// had there. Flushing: no room, or the device failed in any other way.
TEST(ChannelErrors, LockAndFlushRefusals) {
  // Lock and flush read the same refusal differently: sharing_conflict is permission_denied for
  // the lock but device_io_error for a flush. In these rows a flush departs from device_io_error
  // just twice, for a full disk and for the limit of open files.
  const struct {
    IoError error;
    Failure lock;
    Failure flush;
  } cases[] = {
      {IoError::sharing_conflict, permission_denied, device_io_error},
      {IoError::file_missing, file_not_found, device_io_error},
      {IoError::disk_full, path_file_access_error, disk_full},
      {IoError::device_failure, device_io_error, device_io_error},
      {IoError::other, path_file_access_error, device_io_error},
      {IoError::locks_unavailable, path_file_access_error, device_io_error},
      {IoError::too_many_open, too_many_files, too_many_files},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.error));
    // Locking has a mapping of its own because a channel step may answer otherwise: a full disk is
    // path_file_access_error here, but disk_full in a write.
    EXPECT_EQ(lock_failure(c.error), c.lock);
    EXPECT_EQ(flush_failure(c.error), c.flush);
  }
}

}  // namespace
}  // namespace brenthusk
