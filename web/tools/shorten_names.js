/**
 * @file shorten_names.js  node shorten_names.js TERSER_JS FILE.js
 * Renames the local variables and parameters of the program's generated script (Emscripten's
 * runtime, whose optimiser only drops white space) to short names, in place, with the
 * parser (acorn) and the name mangler (terser) that Emscripten itself runs on Node. Names
 * at the top level, properties and strings stay, so everything the page and the module look
 * up by name is unchanged; a scope that calls eval keeps its names (terser's rule).
 */
'use strict';

const fs = require('node:fs');
const acorn = require('acorn');

function main() {
  const [terserPath, file] = process.argv.slice(2);
  if (!terserPath || !file) {
    console.error('usage: node shorten_names.js TERSER_JS FILE.js');
    process.exit(2);
  }
  const terser = require(terserPath);
  const source = fs.readFileSync(file, 'utf8');
  const tree = terser.AST_Node.from_mozilla_ast(acorn.parse(source, { ecmaVersion: 2021 }));
  tree.figure_out_scope();
  tree.compute_char_frequency();
  tree.mangle_names({});
  const out = tree.print_to_string({});
  // The result must still parse.
  acorn.parse(out, { ecmaVersion: 2021 });
  fs.writeFileSync(file, out);
}

main();
