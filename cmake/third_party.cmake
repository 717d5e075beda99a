# tree-sitter runtime and the five built-in grammars, compiled from the pinned
# npm packages as they are shipped.
set(TS_ROOT "${BRINDLE_NODE_MODULES}/tree-sitter/vendor/tree-sitter/lib")
if(NOT EXISTS "${TS_ROOT}/src/parser.c")
  message(FATAL_ERROR "tree-sitter sources not found under ${TS_ROOT}: run npm install first")
endif()

# Separate units instead of lib.c: they compile in parallel.
set(TS_RUNTIME_SOURCES
  ${TS_ROOT}/src/alloc.c ${TS_ROOT}/src/get_changed_ranges.c ${TS_ROOT}/src/language.c
  ${TS_ROOT}/src/lexer.c ${TS_ROOT}/src/node.c ${TS_ROOT}/src/parser.c ${TS_ROOT}/src/query.c
  ${TS_ROOT}/src/stack.c ${TS_ROOT}/src/subtree.c ${TS_ROOT}/src/tree.c
  ${TS_ROOT}/src/tree_cursor.c ${TS_ROOT}/src/wasm_store.c)
add_library(ts_runtime STATIC ${TS_RUNTIME_SOURCES})
target_include_directories(ts_runtime PUBLIC ${TS_ROOT}/include PRIVATE ${TS_ROOT}/src)
target_compile_options(ts_runtime PRIVATE -w -O2)
target_compile_definitions(ts_runtime PRIVATE _POSIX_C_SOURCE=200112L _DEFAULT_SOURCE)

# Each grammar sees its own src/ first: their tree_sitter/parser.h differ by ABI.
function(brindle_grammar target dir)
  set(srcs ${dir}/parser.c)
  if(EXISTS ${dir}/scanner.c)
    list(APPEND srcs ${dir}/scanner.c)
  endif()
  add_library(${target} STATIC ${srcs})
  target_include_directories(${target} BEFORE PRIVATE ${dir})
  target_compile_options(${target} PRIVATE -w -O2)
endfunction()

brindle_grammar(ts_grammar_javascript "${BRINDLE_NODE_MODULES}/tree-sitter-javascript/src")
brindle_grammar(ts_grammar_css "${BRINDLE_NODE_MODULES}/tree-sitter-css/src")
brindle_grammar(ts_grammar_html "${BRINDLE_NODE_MODULES}/tree-sitter-html/src")
brindle_grammar(ts_grammar_typescript "${BRINDLE_NODE_MODULES}/tree-sitter-typescript/typescript/src")
brindle_grammar(ts_grammar_tsx "${BRINDLE_NODE_MODULES}/tree-sitter-typescript/tsx/src")

add_library(ts_builtin_grammars INTERFACE)
target_link_libraries(ts_builtin_grammars INTERFACE
  ts_grammar_javascript ts_grammar_css ts_grammar_html ts_grammar_typescript ts_grammar_tsx)
