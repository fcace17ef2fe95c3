#pragma once

// A hook that the running app must set: a callable with no default, so a
// services struct whose builder forgets it does not compile, where a plain
// std::function would quietly do nothing. It is made from any callable, so
// `{.hook = [&] { ... }}` fills it.

#include <concepts>
#include <type_traits>
#include <utility>

namespace ombrelith::ui {

template <class F>
class Required {
 public:
  template <class G>
  requires(!std::same_as<std::remove_cvref_t<G>, Required> && std::constructible_from<F, G>) Required(G&& callable)
      : callable_(std::forward<G>(callable)) {}  // NOLINT(google-explicit-constructor)

  template <class... Args>
  decltype(auto) operator()(Args&&... args) const {
    return callable_(std::forward<Args>(args)...);
  }

  const F& get() const { return callable_; }

 private:
  F callable_;
};

}  // namespace ombrelith::ui
