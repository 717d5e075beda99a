// GrammarLoadError: why one grammar library could not be prepared or loaded.
//
// Carried as a brindle::Error whose code() is the GrammarLoadErrorKind and
// whose message() and debug() are the debug form: the variant name with its
// payload's debug form in parentheses, e.g.
//   NotConfigured("x86_64-unknown-linux-musl")
//   OpenLib(DlOpen { desc: "libx.so: cannot open shared object file: ..." })
//   ReadSymbol(DlSym { desc: "..." })            ReadSymbol(DlSymUnknown)
//   IncompatibleVersion(12)
//   GetLibPath(Os { code: 2, kind: NotFound, message: "No such file or directory" })
#ifndef BRINDLE_DYNAMIC_GRAMMAR_LOAD_ERROR_H_
#define BRINDLE_DYNAMIC_GRAMMAR_LOAD_ERROR_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace brindle {

enum class GrammarLoadErrorKind : int {
  kNotConfigured = 1,
  kOpenLib = 2,
  kReadSymbol = 3,
  kIncompatibleVersion = 4,
  kGetLibPath = 5,
};

namespace grammar_load_error {

// No library path for `target` in the object form of libraryPath.
Error not_configured(std::string_view target);
// dlopen failed; `dl_text` is dlerror's text, or null when it gave none.
Error open_lib(const char* dl_text);
// dlsym found nothing; `dl_text` as above.
Error read_symbol(const char* dl_text);
// The symbol name holds a NUL byte at `nul_pos`, so the loader cannot take it.
Error symbol_with_nul(std::string_view symbol, size_t nul_pos);
// The grammar reports an ABI version outside the accepted range.
Error incompatible_version(uint32_t version);
// realpath failed with `errno_value`.
Error get_lib_path(int errno_value);
// realpath cannot take a path that holds a NUL byte.
Error get_lib_path_nul();

}  // namespace grammar_load_error

// The debug form of a text: between double quotes, with quotes, backslashes
// and control characters escaped (bytes of ill-formed UTF-8 as \xNN).
std::string debug_quoted(std::string_view text);

// The debug form of an operating-system error:
//   Os { code: 2, kind: NotFound, message: "No such file or directory" }
std::string os_error_debug(int errno_value);
// Its display form: "No such file or directory (os error 2)".
std::string os_error_display(int errno_value);

}  // namespace brindle

#endif  // BRINDLE_DYNAMIC_GRAMMAR_LOAD_ERROR_H_
