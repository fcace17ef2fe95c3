#include "Core/Records/StoreError.h"

#include "Core/Foundation/Localized.h"

namespace ombrelith::core {

std::string StoreError::describe() const {
  switch (kind) {
    case Kind::fileWriteNoPermission:
      // Translators: an export failed because the file could not be created where the user chose.
      return localized("The file couldn’t be saved because you don’t have permission.");
    case Kind::database:
      if (!message.empty()) return message;
      // Translators: the history database failed without saying why; %lld is its error code.
      return localized("The history database reported error %lld.", static_cast<long long>(code));
    case Kind::file:
      if (!message.empty()) return message;
      // Translators: reading or writing a file failed without saying why; %lld is the system's error code.
      return localized("The file couldn’t be read or written (error %lld).", static_cast<long long>(code));
  }
  return message;
}

}  // namespace ombrelith::core
