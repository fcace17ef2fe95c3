#pragma once

// A note the user left on the history timeline.

#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/JsonFwd.h"
#include "Core/Foundation/Record.h"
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
OMBRELITH_RECORD(HistoryNote, id, at, text);

// Where notes are kept. Every call blocks until the store answers.
class NoteStore {
 public:
  virtual ~NoteStore() = default;
  // Adds the note, or replaces the stored one with the same id.
  virtual std::expected<void, StoreError> save(const HistoryNote& note) = 0;
  // Removes the note with the id; an unknown id changes nothing.
  virtual std::expected<void, StoreError> remove(const UUID& id) = 0;
  // The notes with from <= at < to (compared in whole seconds), oldest
  // first, each text tidied.
  virtual std::expected<std::vector<HistoryNote>, StoreError> notes(Date from, Date to) = 0;
};

OMBRELITH_JSON_CODING(HistoryNote);

}  // namespace ombrelith::core
