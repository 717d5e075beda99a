'use strict';
// Parses a snippet and prints the root's kind and a node's range.
const brindle = require('..');

const root = brindle.parse('JavaScript', 'const greeting = "hello";\nconsole.log(greeting);\n');
const node = root.root();
console.log('root kind:', node.kind());
const second = node.child(1);
console.log('second statement range:', JSON.stringify(second.range()));
