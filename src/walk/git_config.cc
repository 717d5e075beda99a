/*
 * Finds the path of the user's global git excludes file. Up to two configuration files are read,
 * each text is scanned line by line for the one key, and the text after its '=' is decoded into a
 * path. The result is only a path: whether that file exists is not checked here.
 */
#include "walk/git_config.h"

#include "walk/read_file.h"


#include <cstdlib>

namespace brindle::walk {
namespace {

// Git's configuration files are small; an unreadable one counts as empty.
std::string read_file(const std::string& path) {
  auto r = read_whole_file(path, 4u << 20);
  return r.ok() ? std::move(r).value() : std::string();
}

// Folds ASCII only and ignores the locale, unlike std::tolower.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// '\r' counts as space so that files with CRLF line ends parse the same. '\n' is absent because
// the caller has already split the text on it.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// A value as git reads it: outer whitespace dropped, quotes removed,
// escapes \\ \" \n \t \b resolved, comments (# or ; outside quotes) cut.
std::string parse_value(std::string_view v) {
  std::string out;
  bool quoted = false;
  size_t pending_space = 0;  // spaces kept only when more value follows
  for (size_t i = 0; i < v.size(); ++i) {
    char c = v[i];
    if (!quoted && (c == '#' || c == ';')) break;
    if (!quoted && is_space(c)) {
      if (!out.empty()) ++pending_space;
      continue;
    }
    // For ` a  b  ; x` the leading space is skipped, the two inner ones are written when b
    // arrives, and the last two are dropped because the loop ends at ';'. The result is "a  b". An
    // unquoted tab inside a value comes out as a space.
    out.append(pending_space, ' ');
    pending_space = 0;
    if (c == '"') {
      quoted = !quoted;
    } else if (c == '\\' && i + 1 < v.size()) {
      char e = v[++i];
      switch (e) {
        case 'n':
          out.push_back('\n');
          break;
        case 't':
          out.push_back('\t');
          break;
        case 'b':
          if (!out.empty()) out.pop_back();
          break;
        default:
          out.push_back(e);
          break;
      }
    } else {
      // Also reached by a backslash that ends the value, which is kept, and by spaces inside
      // quotes, which therefore survive even at the end.
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace

GitEnvironment GitEnvironment::from_process() {
  GitEnvironment env;
  // Building a std::string from a null pointer is undefined, hence the test. An unset variable and
  // an empty one look the same from here on.
  if (const char* h = std::getenv("HOME")) env.home = h;
  if (const char* x = std::getenv("XDG_CONFIG_HOME")) env.xdg_config_home = x;
  return env;
}

std::optional<std::string> config_excludes_file(std::string_view text) {
  std::optional<std::string> found;
  bool in_core = false;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) nl = text.size();
    std::string_view line = text.substr(start, nl - start);
    // For a last line without a newline, nl is text.size(), so start moves past the end and the
    // loop stops.
    start = nl + 1;
    size_t b = 0;
    while (b < line.size() && is_space(line[b])) ++b;
    line.remove_prefix(b);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line[0] == '[') {
      size_t close = line.find(']');
      if (close == std::string_view::npos) {
        // After a header without ']' the keys below it are ignored until the next complete header.
        in_core = false;
        continue;
      }
      std::string_view section = line.substr(1, close - 1);
      // "[core]" only; "[core "sub"]" is another section.
      while (!section.empty() && is_space(section.back())) section.remove_suffix(1);
      in_core = iequals(section, "core");
      // A key may follow the header on the same line, as in "[core] excludesfile = x", so the rest
      // of the line goes on to the key check.
      line.remove_prefix(close + 1);
      while (!line.empty() && is_space(line[0])) line.remove_prefix(1);
      if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    }
    if (!in_core) continue;
    size_t eq = line.find('=');
    // Without '=' eq is npos and the whole line becomes the key, which lets the bare form be
    // recognised below.
    std::string_view key = line.substr(0, eq);
    while (!key.empty() && is_space(key.back())) key.remove_suffix(1);
    if (!iequals(key, "excludesfile")) continue;
    if (eq == std::string_view::npos) {
      found.reset();  // a bare key is boolean true: no usable path
      continue;
    }
    found = parse_value(line.substr(eq + 1));
  }
  return found;
}

std::string global_excludes_path(const GitEnvironment& env) {
  const std::string config_home =
      !env.xdg_config_home.empty() ? env.xdg_config_home : (env.home.empty() ? std::string() : env.home + "/.config");
  std::optional<std::string> value;
  if (!config_home.empty()) {
    // Assigned only when the key was found, so a second file without it leaves the first file's
    // value standing.
    if (auto v = config_excludes_file(read_file(config_home + "/git/config"))) value = v;
  }
  if (!env.home.empty()) {
    if (auto v = config_excludes_file(read_file(env.home + "/.gitconfig"))) value = v;
  }
  if (value && !value->empty()) {
    if (value->compare(0, 2, "~/") == 0) {
      // Possible when the value came from the file under XDG_CONFIG_HOME, which can be set without
      // HOME.
      if (env.home.empty()) return {};
      // substr(1) drops only the '~': with home "/home/u", "~/ign" becomes "/home/u/ign".
      return env.home + value->substr(1);
    }
    return *value;
  }
  if (config_home.empty()) return {};
  return config_home + "/git/ignore";
}

}  // namespace brindle::walk
