#include "Core/Developer/Runtime.h"

#include "Core/Foundation/JsonCoding.h"

namespace ombrelith::core {

std::string_view Runtime::name(Kind kind) {
  switch (kind) {
    case Kind::python: return "Python";
    case Kind::node: return "Node.js";
    case Kind::ruby: return "Ruby";
    case Kind::php: return "PHP";
    case Kind::postgresql: return "PostgreSQL";
    case Kind::mysql: return "MySQL";
  }
  return {};
}

OMBRELITH_JSON_FIELDS(Runtime);

}  // namespace ombrelith::core
