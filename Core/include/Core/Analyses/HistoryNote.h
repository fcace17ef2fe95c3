#pragma once

// A note the user left on the history timeline.

#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/Hashing.h"
#include "Core/Foundation/JsonFwd.h"
#include "Core/Foundation/UUID.h"
#include "Core/Records/StoreError.h"

namespace ombrelith::core {

struct HistoryNote {
  UUID id;
  Date at;
  std::string text;

  // The text as the timeline shows it: its lines (split at every Unicode line
  // break) without the empty ones, joined by single spaces, trimmed of white
  // space at both ends and cut to its first 280 characters.
  static std::string tidy(std::string_view text);
  static constexpr std::size_t longestText = 280;

  friend bool operator==(const HistoryNote&, const HistoryNote&) = default;
};

// Where notes are kept. Every call blocks until the store answers.
class NoteStore {
 public:
  virtual ~NoteStore() = default;
  // Adds the note, or replaces the stored one with the same id.
  virtual std::expected<void, StoreError> save(const HistoryNote& note) = 0;
  // Removes the note with the id; an unknown id changes nothing.
  virtual std::expected<void, StoreError> remove(const UUID& id) = 0;
  // The notes with from <= at < to, oldest first, each text tidied.
  virtual std::expected<std::vector<HistoryNote>, StoreError> notes(Date from, Date to) = 0;
};

OMBRELITH_JSON_CODING(HistoryNote);

}  // namespace ombrelith::core

template <>
struct std::hash<ombrelith::core::HistoryNote> {
  std::size_t operator()(const ombrelith::core::HistoryNote& n) const {
    return ombrelith::core::hashFields(n.id, n.at, n.text);
  }
};
