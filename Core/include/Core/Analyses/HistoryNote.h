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
  std::string text;  // tidied when made through `tidied`; decoded texts are taken as they come

  static constexpr std::size_t longest = 280;  // characters a note keeps

  // A note with its text tidied.
  static HistoryNote tidied(UUID id, Date at, std::string_view text);
  // One line: line breaks (a CR LF pair counts once) become single spaces
  // with empty lines dropped, spaces and tabs trimmed from both ends, then at
  // most `longest` user-perceived characters.
  static std::string tidy(std::string_view text);

  friend bool operator==(const HistoryNote&, const HistoryNote&) = default;
};

OMBRELITH_JSON_CODING(HistoryNote);

// Where notes are kept. Ranges are from (included) to to (excluded), compared
// in whole seconds; notes come back tidied, in ascending time.
class NoteStore {
 public:
  virtual ~NoteStore() = default;
  // Adds the note, or replaces the one with its id.
  virtual std::expected<void, StoreError> save(const HistoryNote& note) = 0;
  // Removes the note with that id; an unknown id is no error.
  virtual std::expected<void, StoreError> remove(const UUID& id) = 0;
  virtual std::expected<std::vector<HistoryNote>, StoreError> notes(Date from, Date to) = 0;
};

}  // namespace ombrelith::core

template <>
struct std::hash<ombrelith::core::HistoryNote> {
  std::size_t operator()(const ombrelith::core::HistoryNote& n) const {
    return ombrelith::core::hashFields(n.id, n.at, n.text);
  }
};
