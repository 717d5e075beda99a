// Lists every call of a function in the JavaScript files below a directory,
// with file and line: node examples/list-calls.js <dir> <functionName>
const { findInFiles } = require('brindle');

const [dir = '.', name = 'fetch'] = process.argv.slice(2);
findInFiles('JavaScript', {
  paths: [dir],
  matcher: { rule: { pattern: `${name}($$$ARGS)` } },
}, (err, calls) => {
  if (err) {
    console.error(err.message);
    return;
  }
  for (const call of calls) {
    const line = call.range().start.line + 1;
    console.log(`${call.getRoot().filename()}:${line}: ${call.text()}`);
  }
});
