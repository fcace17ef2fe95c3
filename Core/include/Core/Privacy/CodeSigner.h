#pragma once

// Who stands behind a program's code signature, decided from the facts a
// signature reader found. The rules only look at certificate names, which
// anyone can put in a certificate of their own, so they are applied only to
// signatures the reader has verified; anything else is `unknown`.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "Core/Foundation/JsonFwd.h"
#include "Core/Foundation/Record.h"

namespace ombrelith::core {

// What a signature reader found in one executable's signature.
struct SigningFacts {
  // The platform identifier of the signing information; above 0 for code
  // that is part of the operating system.
  std::optional<std::int64_t> platform;
  bool adHoc = false;               // the signature carries the ad-hoc flag
  std::optional<std::string> leaf;  // common name of the chain's first certificate; absent without certificates
  std::optional<std::string> team;  // team identifier of the signature
  // The reader checked the signature against the code and the chain and found
  // it valid. Without that check the names prove nothing.
  bool signatureValid = false;

  friend bool operator==(const SigningFacts&, const SigningFacts&) = default;
};

struct Signer {
  struct Apple {
    friend bool operator==(const Apple&, const Apple&) = default;
  };
  struct AppStore {
    friend bool operator==(const AppStore&, const AppStore&) = default;
  };
  struct Developer {
    std::string name;
    std::string team;  // empty when none was given
    friend bool operator==(const Developer&, const Developer&) = default;
  };
  struct Development {
    std::string name;
    friend bool operator==(const Development&, const Development&) = default;
  };
  struct AdHoc {
    friend bool operator==(const AdHoc&, const AdHoc&) = default;
  };
  struct Unsigned {
    friend bool operator==(const Unsigned&, const Unsigned&) = default;
  };
  // The signature could not be examined or verified.
  struct Unknown {
    friend bool operator==(const Unknown&, const Unknown&) = default;
  };

  std::variant<Apple, AppStore, Developer, Development, AdHoc, Unsigned, Unknown> value;

  static Signer apple() { return {Apple{}}; }
  static Signer appStore() { return {AppStore{}}; }
  static Signer developer(std::string name, std::string team) { return {Developer{std::move(name), std::move(team)}}; }
  static Signer development(std::string name) { return {Development{std::move(name)}}; }
  static Signer adHoc() { return {AdHoc{}}; }
  static Signer unsignedCode() { return {Unsigned{}}; }
  static Signer unknown() { return {Unknown{}}; }

  // The signer the facts point to; `unknown` unless the signature was verified.
  static Signer from(const SigningFacts& facts);

  // Ad-hoc and unsigned code name nobody.
  bool isAnonymous() const {
    return std::holds_alternative<AdHoc>(value) || std::holds_alternative<Unsigned>(value);
  }

  friend bool operator==(const Signer&, const Signer&) = default;
};
OMBRELITH_RECORD(Signer::Apple);
OMBRELITH_RECORD(Signer::AppStore);
OMBRELITH_RECORD(Signer::Developer, name, team);
OMBRELITH_RECORD(Signer::Development, name);
OMBRELITH_RECORD(Signer::AdHoc);
OMBRELITH_RECORD(Signer::Unsigned);
OMBRELITH_RECORD(Signer::Unknown);
OMBRELITH_RECORD(Signer, value);

OMBRELITH_JSON_CODING(Signer);

}  // namespace ombrelith::core
