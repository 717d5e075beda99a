# tree-sitter runtime and the five built-in grammars, compiled from the pinned
# npm packages as they are shipped. scripts/build.js finds each package with
# Node's module resolution and passes its folder as BRINDLE_DIR_<NAME>.
function(brindle_package_dir var)
  if(NOT IS_DIRECTORY "${${var}}")
    message(FATAL_ERROR "${var} is not set to a package folder: configure through node scripts/build.js")
  endif()
endfunction()
foreach(var BRINDLE_DIR_TREE_SITTER_RUNTIME BRINDLE_DIR_TREE_SITTER_JAVASCRIPT BRINDLE_DIR_TREE_SITTER_CSS
    BRINDLE_DIR_TREE_SITTER_HTML BRINDLE_DIR_TREE_SITTER_TYPESCRIPT)
  brindle_package_dir(${var})
endforeach()

set(TS_ROOT "${BRINDLE_DIR_TREE_SITTER_RUNTIME}/vendor/tree-sitter/lib")
if(NOT EXISTS "${TS_ROOT}/src/parser.c")
  message(FATAL_ERROR "tree-sitter runtime sources not found under ${TS_ROOT}")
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

brindle_grammar(ts_grammar_javascript "${BRINDLE_DIR_TREE_SITTER_JAVASCRIPT}/src")
brindle_grammar(ts_grammar_css "${BRINDLE_DIR_TREE_SITTER_CSS}/src")
brindle_grammar(ts_grammar_html "${BRINDLE_DIR_TREE_SITTER_HTML}/src")
brindle_grammar(ts_grammar_typescript "${BRINDLE_DIR_TREE_SITTER_TYPESCRIPT}/typescript/src")
brindle_grammar(ts_grammar_tsx "${BRINDLE_DIR_TREE_SITTER_TYPESCRIPT}/tsx/src")

add_library(ts_builtin_grammars INTERFACE)
target_link_libraries(ts_builtin_grammars INTERFACE
  ts_grammar_javascript ts_grammar_css ts_grammar_html ts_grammar_typescript ts_grammar_tsx)
