// The CommonJS entry: require gives the same surface.
import brindle = require('brindle');

const root: brindle.ZoRoot = brindle.parse(brindle.Lang.Tsx, '<a/>');
const hits: brindle.ZoNode[] = root.root().findAll({ rule: { kind: 'jsx_self_closing_element' } });
export = hits.length + brindle.kind('tsx', 'identifier');
