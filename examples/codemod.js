// Rewrites console.log(...) as logger.debug(...) in the given files, in place:
// node examples/codemod.js src/*.js
const fs = require('fs');
const { js } = require('brindle');

for (const file of process.argv.slice(2)) {
  const src = fs.readFileSync(file, 'utf8');
  const top = js.parse(src).root();
  const edits = top.findAll('console.log($$$ARGS)').map((call) => {
    // The captured run holds the commas between the arguments too, but not
    // the blanks: slice the source from its first to its last node instead.
    const args = call.getMultipleMatches('ARGS');
    const text = args.length === 0 ? ''
      : src.slice(args[0].range().start.index, args[args.length - 1].range().end.index);
    return call.replace(`logger.debug(${text})`);
  });
  if (edits.length > 0) fs.writeFileSync(file, top.commitEdits(edits));
}
