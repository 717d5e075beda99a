/*
 * Builds the errors that grammar loading reports, each as text in one debug form. The constructors
 * in grammar_load_error write a variant name around its payload and hand the string to make, which
 * uses it as both message and debug text and stores the kind as the code. Loader and system texts
 * go through debug_quoted first, so a quote or line break inside them can't be mistaken for part
 * of the form. The functions share no state and need no order of calls.
 */
#include "dynamic/grammar_load_error.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/utf.h"

namespace brindle {
namespace {

// The message is copied while debug still holds the text; the move into with_debug may leave debug
// empty.
Error make(GrammarLoadErrorKind kind, std::string debug) {
  std::string message = debug;
  return Error(std::move(message), static_cast<int>(kind)).with_debug(std::move(debug));
}

// The loader-error payload shared by OpenLib and ReadSymbol.
std::string loader_error(const char* variant, const char* dl_text) {
  // The suffix follows the variant without a space, so a null text for "DlOpen" gives
  // DlOpenUnknown.
  if (dl_text == nullptr) return std::string(variant) + "Unknown";
  return std::string(variant) + " { desc: " + debug_quoted(dl_text) + " }";
}

// The name of the error kind an errno value falls into.
const char* error_kind_name(int e) {
  switch (e) {
    case ENOENT:
      return "NotFound";
    // These two share a name, but os_error_debug also prints the number, which keeps them apart.
    case EACCES:
    case EPERM:
      return "PermissionDenied";
    case ENOTDIR:
      return "NotADirectory";
    case EISDIR:
      return "IsADirectory";
    case ELOOP:
      return "FilesystemLoop";
    case ENAMETOOLONG:
      return "InvalidFilename";
    case EINVAL:
      return "InvalidInput";
    case ENOMEM:
      return "OutOfMemory";
    case EEXIST:
      return "AlreadyExists";
    case EINTR:
      return "Interrupted";
    case EAGAIN:
      return "WouldBlock";
    case ENOSPC:
      return "StorageFull";
    case EROFS:
      return "ReadOnlyFilesystem";
    case ESTALE:
      return "StaleNetworkFileHandle";
    case ENOSYS:
      return "Unsupported";
    case E2BIG:
      return "ArgumentListTooLong";
    default:
      return "Uncategorized";
  }
}

std::string strerror_text(int e) {
  char buf[256];
  // The GNU strerror_r may return a static string instead of filling buf.
#if defined(__GLIBC__) && defined(_GNU_SOURCE)
  return std::string(strerror_r(e, buf, sizeof buf));
#else
  // This variant returns a status, and buf holds the text only when that is 0.
  if (strerror_r(e, buf, sizeof buf) != 0) return "Unknown error " + std::to_string(e);
  return std::string(buf);
#endif
}

}  // namespace

std::string debug_quoted(std::string_view text) {
  // Judged once for the whole text: one ill-formed sequence makes every byte from 0x80 up come out
  // as \xNN, even those of intact characters beside it.
  const bool valid = is_valid_utf8(text);
  std::string out = "\"";
  // The bytes must be unsigned: as negative chars, those from 0x80 up would pass the c < 0x20 test
  // below.
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default: {
        char hex[16];
        if (c < 0x20 || c == 0x7F) {
          std::snprintf(hex, sizeof hex, "\\u{%x}", c);
          out += hex;
        } else if (c >= 0x80 && !valid) {
          std::snprintf(hex, sizeof hex, "\\x%02x", c);
          out += hex;
        } else {
          out += static_cast<char>(c);
        }
      }
    }
  }
  out += '"';
  return out;
}

std::string os_error_debug(int errno_value) {
  return "Os { code: " + std::to_string(errno_value) + ", kind: " + error_kind_name(errno_value) +
         ", message: " + debug_quoted(strerror_text(errno_value)) + " }";
}

std::string os_error_display(int errno_value) {
  return strerror_text(errno_value) + " (os error " + std::to_string(errno_value) + ")";
}

namespace grammar_load_error {

Error not_configured(std::string_view target) {
  return make(GrammarLoadErrorKind::kNotConfigured, "NotConfigured(" + debug_quoted(target) + ")");
}

Error open_lib(const char* dl_text) {
  return make(GrammarLoadErrorKind::kOpenLib, "OpenLib(" + loader_error("DlOpen", dl_text) + ")");
}

Error read_symbol(const char* dl_text) {
  return make(GrammarLoadErrorKind::kReadSymbol, "ReadSymbol(" + loader_error("DlSym", dl_text) + ")");
}

// Has the same code as read_symbol, so only the text tells them apart. Bytes are listed in
// decimal: "a", NUL, "b" with nul_pos 1 gives NulError(1, [97, 0, 98]).
Error symbol_with_nul(std::string_view symbol, size_t nul_pos) {
  std::string bytes;
  for (unsigned char c : symbol) {
    if (!bytes.empty()) bytes += ", ";
    bytes += std::to_string(c);
  }
  return make(GrammarLoadErrorKind::kReadSymbol,
              "ReadSymbol(CreateCString { source: NulError(" + std::to_string(nul_pos) + ", [" + bytes + "]) })");
}

Error incompatible_version(uint32_t version) {
  return make(GrammarLoadErrorKind::kIncompatibleVersion, "IncompatibleVersion(" + std::to_string(version) + ")");
}

Error get_lib_path(int errno_value) {
  return make(GrammarLoadErrorKind::kGetLibPath, "GetLibPath(" + os_error_debug(errno_value) + ")");
}

Error get_lib_path_nul() {
  return make(GrammarLoadErrorKind::kGetLibPath,
              "GetLibPath(Error { kind: InvalidInput, message: \"file name contained an unexpected NUL byte\" })");
}

}  // namespace grammar_load_error
}  // namespace brindle
