/*
 * Stores entries as records in one growing byte block and finds them through a table of record
 * offsets with linear probing. Adding hashes the name, rejects an exact duplicate, grows the table
 * if needed, appends the record and then links it. Lookups walk from the hash's slot to the first
 * free one, which ends the chain because entries are never removed.
 */
#include "platform/posix/directory_listing.h"

#include <algorithm>
#include <cstring>

#include "platform/name_match.h"

namespace brenthusk::platform::posix {

namespace {

constexpr std::size_t fewest_slots = 64;
constexpr std::size_t hash_size = sizeof(std::uint32_t);

// FNV-1a over the upper-case spelling, so that every case variant lands on one chain.
std::uint32_t upper_case_hash(std::string_view name) {
  std::uint32_t hash = 2166136261u;
  for (const char c : name) {
    // Without the cast, a byte above 127 could be sign-extended and disturb the upper bits of the
    // hash.
    hash ^= static_cast<unsigned char>(upper_letter(c));
    hash *= 16777619u;
  }
  return hash;
}

}  // namespace

std::uint32_t DirectoryListing::hash_at(std::uint32_t start) const {
  std::uint32_t hash = 0;
  // Records start at arbitrary offsets, so the hash may be unaligned and is copied out.
  std::memcpy(&hash, names_.data() + start, hash_size);
  return hash;
}

std::string_view DirectoryListing::name_at(std::uint32_t start) const {
  const char* name = names_.data() + start + hash_size;
  // The view points into names_, so a later add may invalidate it.
  return std::string_view(name, std::strlen(name));
}

void DirectoryListing::place(std::uint32_t start) {
  // Masking works because the slot count is a power of two: 64, then doubled. The probe ends only
  // if a slot is free, which add ensures by growing first.
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot = hash_at(start) & mask;
  while (slots_[slot] != 0) slot = (slot + 1) & mask;
  slots_[slot] = start + 1;
}

// Keeps the table at most half full, so that chains stay short.
void DirectoryListing::grow() {
  std::vector<std::uint32_t> old(std::max(fewest_slots, slots_.size() * 2), 0);
  old.swap(slots_);
  for (const std::uint32_t taken : old) {
    if (taken != 0) place(taken - 1);
  }
}

bool DirectoryListing::contains(std::string_view entry, std::uint32_t hash) const {
  // An empty table has no slot to probe, and its size minus 1 would wrap.
  if (slots_.empty()) return false;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t slot = hash & mask; slots_[slot] != 0; slot = (slot + 1) & mask) {
    const std::uint32_t start = slots_[slot] - 1;
    if (hash_at(start) == hash && name_at(start) == entry) return true;
  }
  return false;
}

bool DirectoryListing::contains(std::string_view entry) const {
  return contains(entry, upper_case_hash(entry));
}

void DirectoryListing::add(std::string_view entry) {
  const std::uint32_t hash = upper_case_hash(entry);
  if (contains(entry, hash)) return;
  // The first entry makes 64 slots; the 33rd gives 66 > 64 and doubles them to 128.
  if (2 * (count_ + 1) > slots_.size()) grow();
  const auto start = static_cast<std::uint32_t>(names_.size());
  names_.append(reinterpret_cast<const char*>(&hash), hash_size);
  names_.append(entry);
  names_.push_back('\0');
  // Comes after the appends, since place reads the hash back from the record.
  place(start);
  ++count_;
}

std::vector<std::string> DirectoryListing::spellings_of(std::string_view name) const {
  std::vector<std::string> spellings;
  if (slots_.empty()) return spellings;
  const std::uint32_t hash = upper_case_hash(name);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t slot = hash & mask; slots_[slot] != 0; slot = (slot + 1) & mask) {
    const std::uint32_t start = slots_[slot] - 1;
    // Different hashes can share a chain, so the walk skips them and goes on.
    if (hash_at(start) != hash) continue;
    const std::string_view entry = name_at(start);
    if (same_name_ignoring_case(entry, name)) spellings.emplace_back(entry);
  }
  return spellings;
}

}  // namespace brenthusk::platform::posix
