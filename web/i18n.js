// The page's labels: the string table that bootstrap hands over, looked up by key.
"use strict";

const I18n = (() => {
  let table = {};
  return {
    load(strings) {
      table = strings && typeof strings === "object" ? strings : {};
    },
    // The label of `key`, or the key itself while the table lacks it.
    t(key) {
      return Object.prototype.hasOwnProperty.call(table, key) ? table[key] : key;
    },
  };
})();
