#pragma once

// A hook that the running app must set: a callable with no default, so a
// services struct whose builder forgets it does not compile, where a plain
// std::function would quietly do nothing. It is made from any callable, so
// `{.hook = [&] { ... }}` fills it. Nor can it be made empty: `nullptr` and
// `{}` do not compile, and an empty std::function or null function pointer
// is refused where the hook is built (std::invalid_argument), not when it is
// first called long after.

#include <concepts>
#include <cstddef>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace ombrelith::core {

template <class F>
class Required {
 public:
  template <class G>
  requires(!std::same_as<std::remove_cvref_t<G>, Required> && !std::same_as<std::remove_cvref_t<G>, std::nullptr_t> &&
           std::constructible_from<F, G>) Required(G&& callable)  // NOLINT(google-explicit-constructor)
      : callable_(std::forward<G>(callable)) {
    // std::function and function pointers can hold nothing; a lambda cannot.
    if constexpr (std::is_constructible_v<bool, const F&>) {
      if (!static_cast<bool>(callable_)) throw std::invalid_argument("a required hook was given nothing to call");
    }
  }
  Required(std::nullptr_t) = delete;

  template <class... Args>
  decltype(auto) operator()(Args&&... args) const {
    return callable_(std::forward<Args>(args)...);
  }

  const F& get() const { return callable_; }

 private:
  F callable_;
};

}  // namespace ombrelith::core
