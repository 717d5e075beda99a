// rawParse(src): reads the string as UTF-16 and parses it with the JavaScript
// grammar through the tree-sitter C API, returning the root's child count.
#include <node_api.h>
#include <tree_sitter/api.h>

#include <string>
#include <vector>

extern "C" const TSLanguage* tree_sitter_javascript();

namespace {

// Trees are released by rawRelease(), outside the timed region, as the
// module's own trees are released later by the garbage collector.
std::vector<TSTree*> g_trees;

napi_value RawParse(napi_env env, napi_callback_info info) {
  size_t argc = 1;
  napi_value argv[1];
  napi_get_cb_info(env, info, &argc, argv, nullptr, nullptr);
  size_t len = 0;
  if (argc < 1 || napi_get_value_string_utf16(env, argv[0], nullptr, 0, &len) != napi_ok) return nullptr;
  std::u16string text(len, u'\0');
  napi_get_value_string_utf16(env, argv[0], text.data(), len + 1, &len);
  TSParser* parser = ts_parser_new();
  ts_parser_set_language(parser, tree_sitter_javascript());
  TSTree* tree = ts_parser_parse_string_encoding(parser, nullptr, reinterpret_cast<const char*>(text.data()),
                                                 static_cast<uint32_t>(len * 2), TSInputEncodingUTF16LE);
  uint32_t count = ts_node_child_count(ts_tree_root_node(tree));
  g_trees.push_back(tree);
  ts_parser_delete(parser);
  napi_value out;
  napi_create_uint32(env, count, &out);
  return out;
}

napi_value RawRelease(napi_env env, napi_callback_info) {
  for (TSTree* t : g_trees) ts_tree_delete(t);
  g_trees.clear();
  return nullptr;
}

}  // namespace

NAPI_MODULE_INIT() {
  napi_value release;
  napi_create_function(env, "rawRelease", NAPI_AUTO_LENGTH, RawRelease, nullptr, &release);
  napi_set_named_property(env, exports, "rawRelease", release);
  napi_value fn;
  napi_create_function(env, "rawParse", NAPI_AUTO_LENGTH, RawParse, nullptr, &fn);
  napi_set_named_property(env, exports, "rawParse", fn);
  return exports;
}
