#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "UI/Foundation/Required.h"

namespace ombrelith::ui {
namespace {

struct Hooks {
  Required<std::function<int(int)>> doubled;
};

// A services struct whose builder leaves a hook out does not compile.
static_assert(!std::is_default_constructible_v<Required<std::function<void()>>>);
static_assert(!std::is_default_constructible_v<Hooks>);
// A lambda fills one in a designated initializer.
static_assert(std::is_convertible_v<decltype([] {}), Required<std::function<void()>>>);
// Nothing to call does not compile where it can be seen: nullptr, nor `{}`.
static_assert(!std::is_constructible_v<Required<std::function<void()>>, std::nullptr_t>);
static_assert(!std::is_convertible_v<std::nullptr_t, Required<std::function<void()>>>);

TEST(Required, RefusesNothingToCallWhereItIsBuilt) {
  const std::function<int(int)> empty;
  int (*const none)(int) = nullptr;
  EXPECT_THROW(Hooks{.doubled = empty}, std::invalid_argument);
  EXPECT_THROW(Hooks{.doubled = none}, std::invalid_argument);
  EXPECT_THROW(Required<int (*)(int)>{none}, std::invalid_argument);
  EXPECT_NO_THROW(Hooks{.doubled = std::function<int(int)>([](int value) { return value; })});
}

TEST(Required, ForwardsTheCallAndKeepsTheCallable) {
  int calls = 0;
  Hooks hooks{.doubled = [&calls](int value) {
    ++calls;
    return value * 2;
  }};
  EXPECT_EQ(hooks.doubled(21), 42);
  const auto copy = hooks;
  EXPECT_EQ(copy.doubled.get()(4), 8);
  EXPECT_EQ(calls, 2);
  Required<std::function<std::string(const std::string&)>> echo = [](const std::string& text) { return text; };
  EXPECT_EQ(echo("unchanged"), "unchanged");
}

}  // namespace
}  // namespace ombrelith::ui
