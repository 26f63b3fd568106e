/** @file harness-paths.js  Where the web tests find the project, without the browser. */
'use strict';
const path = require('node:path');
module.exports = { ROOT: path.resolve(__dirname, '..', '..') };
