#include "Core/Foundation/NameOrder.h"

#include <memory>
#include <string_view>

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/stringpiece.h>

#include "Core/Foundation/TextCompare.h"

namespace ombrelith::core {

namespace {

// Opening a collator loads its rules, so the process builds one for the
// current locale once. A collator may not be used by two threads at once, so
// each thread compares with its own clone of it.
const icu::Collator* prototype() {
  static const std::unique_ptr<icu::Collator> collator = [] {
    // The C and POSIX locales map to en_US_POSIX, whose collation is byte
    // order ("Zebra" before "apple"); names read by people want the root
    // collation there instead.
    icu::Locale locale = icu::Locale::getDefault();
    if (std::string_view(locale.getVariant()) == "POSIX") locale = icu::Locale::getRoot();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> c(icu::Collator::createInstance(locale, status));
    if (U_FAILURE(status) || !c) {
      status = U_ZERO_ERROR;
      c.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
      if (U_FAILURE(status)) c.reset();
    }
    if (c) {
      status = U_ZERO_ERROR;
      c->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    }
    return c;
  }();
  return collator.get();
}

icu::Collator* threadCollator() {
  thread_local const std::unique_ptr<icu::Collator> collator(prototype() ? prototype()->clone() : nullptr);
  return collator.get();
}

// Secondary strength: accents still count, letter case does not.
icu::Collator* threadCaselessCollator() {
  thread_local const std::unique_ptr<icu::Collator> collator = [] {
    std::unique_ptr<icu::Collator> c(prototype() ? prototype()->clone() : nullptr);
    if (c) c->setStrength(icu::Collator::SECONDARY);
    return c;
  }();
  return collator.get();
}

int compareWith(icu::Collator* collator, std::string_view a, std::string_view b) {
  if (collator) {
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result =
        collator->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                              icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
    if (U_SUCCESS(status)) return static_cast<int>(result);
  }
  // Without ICU data the order is still total and stable.
  return canonicalCompare(a, b);
}

}  // namespace

int compareNames(std::string_view a, std::string_view b) { return compareWith(threadCollator(), a, b); }

int compareNamesIgnoringCase(std::string_view a, std::string_view b) {
  return compareWith(threadCaselessCollator(), a, b);
}

}  // namespace ombrelith::core
