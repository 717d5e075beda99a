// The global git excludes file: where the user's git configuration puts it.
//
// git reads core.excludesFile from its global configuration files,
// "$XDG_CONFIG_HOME/git/config" (or "~/.config/git/config") and then
// "~/.gitconfig", the later winning; when it is unset the file is
// "$XDG_CONFIG_HOME/git/ignore" (or "~/.config/git/ignore"). A leading "~/"
// stands for the home directory.
//
// Only the subset of the configuration syntax needed for this one key is
// read: sections, `key = value` lines, comments, quotes and escapes.
#ifndef BRINDLE_WALK_GIT_CONFIG_H_
#define BRINDLE_WALK_GIT_CONFIG_H_

#include <optional>
#include <string>
#include <string_view>

namespace brindle::walk {

// The environment the lookup depends on, captured once (reading the
// environment is not safe while another thread may change it).
struct GitEnvironment {
  std::string home;             // $HOME, may be empty
  std::string xdg_config_home;  // $XDG_CONFIG_HOME, may be empty
  static GitEnvironment from_process();
};

// The value of core.excludesFile in one configuration text, if set.
std::optional<std::string> config_excludes_file(std::string_view config_text);

// The path of the global excludes file; empty when there is no home
// directory to find it in.
std::string global_excludes_path(const GitEnvironment& env);

}  // namespace brindle::walk

#endif  // BRINDLE_WALK_GIT_CONFIG_H_
