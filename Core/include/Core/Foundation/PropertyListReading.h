#pragma once

// Reading property lists (XML or binary) that system tools and preference
// files produce. Private to the model library: the parsers that use it take
// raw bytes and hand back plain records, so libplist stays out of the headers.

#include <plist/plist.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Foundation/Date.h"

namespace ombrelith::core::plist {

// A parsed property list; owns its whole tree.
class Document {
 public:
  // Parses XML or binary bytes; nothing when they are not a property list.
  static std::optional<Document> parse(std::string_view bytes);

  plist_t root() const { return root_.get(); }

 private:
  struct Free {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
  };
  explicit Document(plist_t root) : root_(root) {}
  std::unique_ptr<void, Free> root_;
};

// Every accessor takes a node that may be null or of another type and then
// answers nothing: parsers read what is there and ignore what is not.
bool isDictionary(plist_t node);
bool isArray(plist_t node);

// The value under a key of a dictionary; null when missing or not a dictionary.
plist_t item(plist_t dictionary, const char* key);

// The elements of an array in order; empty when the node is not an array.
std::vector<plist_t> elements(plist_t array);

std::optional<std::string> text(plist_t node);
std::optional<bool> boolean(plist_t node);
// An integer or a real, as a double.
std::optional<double> number(plist_t node);
std::optional<Date> date(plist_t node);

}  // namespace ombrelith::core::plist
